// The families' view of the engine: each call is one step of the
// interpreter's own.
#include "script/core/KtdContext.h"

#include "script/core/KtdDeepStack.h"
#include "script/core/KtdEngine.h"

namespace lumi {

using namespace ktdtext;

// Splits without evaluating anything, so the pieces come back as written in the script.
QStringList KtdArguments::raw() const {
    return splitArgumentsRaw(text_);
}

// Goes back through the context so that each piece is evaluated by the engine, exactly as a
// sentence's arguments are.
QStringList KtdArguments::values(int count) const {
    return context_.splitArguments(text_, count, true);
}

const QString& KtdContext::commandWord() const {
    return e_.CommandWord;
}
const QString& KtdContext::objectArg() const {
    return e_.ObjectArg;
}
const QString& KtdContext::targetArg() const {
    return e_.TargetArg;
}
QString KtdContext::particle(const QString& particle) {
    return e_.ExtractParticle(particle);
}
QStringList KtdContext::particles(const QStringList& particles) {
    return e_.ExtractParticles(particles);
}
QString KtdContext::sentenceText() const {
    return e_.SentenceText();
}
const QString& KtdContext::lastResult() const {
    return e_.LastResult;
}
void KtdContext::setLastResult(const QString& value) {
    e_.LastResult = value;
}

// Runs on the deep stack through ktddeep::run, or directly when the caller is already on it, so a
// deeply nested value does not exhaust the host's stack. An exception from the evaluation reaches
// the caller. The other value methods below call the engine on whatever stack the caller is on.
QString KtdContext::evaluate(const QString& text) {
    QString value;
    ktddeep::run([&] { value = e_.EvaluateValue(text); });
    return value;
}
double KtdContext::evaluateNumber(const QString& text) {
    return e_.EvaluateNumber(text);
}
QString KtdContext::evaluateWithTable(const QString& text, int table) {
    return e_.EvaluateWithTable(text, table);
}
QString KtdContext::calculate(const QString& arithmetic) {
    return e_.Calculate(arithmetic);
}
// Passes anyOf as false and an empty comparison word, the plain form of a condition.
bool KtdContext::condition(const QString& text) {
    return e_.EvaluateCondition(text, false, QString());
}
QStringList KtdContext::splitArguments(const QString& text, int count, bool evaluate) {
    return e_.SplitArguments(text, count, evaluate);
}
QString KtdContext::evaluateArgumentList(const QString& text) {
    return e_.EvaluateArgumentList(text);
}

// LookupVariable answers "{no}" for a missing name. HasVariable separates that from a variable
// whose value really is "{no}". So a variable set to "{no}" yields that text, while an unknown
// name yields nullopt.
std::optional<QString> KtdContext::variable(const QString& name) {
    QString v = e_.LookupVariable(name);
    if (v == QStringLiteral("{no}") && !e_.HasVariable(name))
        return std::nullopt;
    return v;
}
void KtdContext::setVariable(const QString& name, const QString& value) {
    e_.SetVariable(name, value);
}
void KtdContext::assign(const QString& name, const QString& value) {
    e_.AssignVariable(name, value);
}
void KtdContext::deleteVariable(const QString& name) {
    e_.DeleteVariable(name);
}
QString KtdContext::element(const QString& value, const QStringList& indices) {
    return e_.ReadElement(value, indices);
}

bool KtdContext::isProcedure(const QString& name) {
    return e_.FindProcedure(name) != nullptr;
}
// A family may call these from an event outside any run: they go to the
// deep stack as the host's entry points do.
bool KtdContext::callProcedure(const QString& name) {
    bool called = false;
    // fromSentence is false: no sentence supplies the parameters here.
    ktddeep::run([&] { called = e_.CallProcedure(name, false); });
    return called;
}
// Runs the line on the deep stack, like callProcedure, so it also works from an event outside any
// run.
void KtdContext::runLine(const QString& line) {
    ktddeep::run([&] { e_.RunComnd(line); });
}

int KtdContext::showError(int code, int icon, const QString& detail, const QString& word) {
    return e_.ShowError(code, icon, detail, word);
}
int KtdContext::showError(const QString& message, int icon, const QString& detail,
                          const QString& word) {
    return e_.ShowError(message, icon, detail, word);
}
QString KtdContext::lastErrorMessage() const {
    return e_.LastErrorMessage;
}
void KtdContext::clearLastError() {
    // Clears all three fields together, so lastErrorNumber reads 0 and lastErrorMessage reads
    // empty afterwards.
    e_.LastErrorMessage.clear();
    e_.LastErrorNumber = 0;
    e_.LastErrorWord.clear();
}
int KtdContext::lastErrorNumber() const {
    return e_.LastErrorNumber;
}
bool KtdContext::gate() {
    return e_.SecurityGate();
}
int KtdContext::messageBox(const QString& text, const QString& title, int style) {
    return e_.MessageBox(text, title, style);
}

bool KtdContext::stopRequested() const {
    return e_.StopRequested;
}
void KtdContext::stop() {
    // Both fields are atomics that the interpreter's loops watch, so the current run stops at its
    // next check rather than at once.
    e_.StopRequested = true;
    e_.RunStatus = 1;
}
void KtdContext::letMessagesThrough() {
    e_.letMessagesThrough();
}
QString KtdContext::windowTitle() const {
    return e_.WindowTitle;
}
void KtdContext::setWindowTitle(const QString& title) {
    e_.WindowTitle = title;
}
QString KtdContext::commandLine() const {
    return e_.CommandLineText;
}
void KtdContext::setCommandLine(const QString& text) {
    e_.CommandLineText = text;
}
QString KtdContext::scriptFileName() const {
    return e_.ScriptFileName;
}
bool KtdContext::debugAttached() const {
    return e_.DebugAttached;
}
QObject* KtdContext::hostWindow() const {
    return e_.HostWindow;
}

KTD& KtdContext::ktd() {
    return e_.owner;
}
UserPort& KtdContext::user() {
    return e_.user;
}
KtdSystemPort& KtdContext::system() {
    return e_.system;
}
RandomSource& KtdContext::random() {
    // Dereferences the engine's source without a check. reseedRandom replaces that source, so a
    // reference taken before a reseed must not be kept past it.
    return *e_.random;
}
void KtdContext::reseedRandom() {
    // Replaces the whole source rather than reseeding it, so the old object is destroyed.
    e_.random = e_.system.newRandomSource();
}
QDateTime KtdContext::now() const {
    return e_.system.now();
}

QList<KtdFamily*> KtdContext::families() const {
    // The engine keeps ownership. The raw pointers follow the order of the engine's list and stay
    // valid as long as the engine lives. family<T>() scans this list and returns the first family
    // that casts to T.
    QList<KtdFamily*> out;
    for (const std::unique_ptr<KtdFamily>& f : e_.families)
        out << f.get();
    return out;
}

} // namespace lumi
