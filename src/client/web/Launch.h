#pragma once
// Starting other programs and documents: the deck builder and the rule
// editor from the program's folder, a second copy of the client, outside
// web pages in the user's browser.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace lumi {

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts a program without waiting for it; false when it cannot start.
    virtual bool StartProgram(const QString& program, const QStringList& arguments,
                              const QString& workingDirectory) = 0;
    // Opens a web page or document with the user's default program.
    virtual bool OpenDocument(const QString& target, const QString& workingDirectory) = 0;
};

// QProcess for programs; xdg-open for pages and documents.
class QtProgramLauncher final : public ProgramLauncher {
public:
    bool StartProgram(const QString& program, const QStringList& arguments,
                      const QString& workingDirectory) override;
    bool OpenDocument(const QString& target, const QString& workingDirectory) override;
};

// Starts a command line as the shell would: the file is the longest-known
// beginning up to a space that the search path finds (the rest are its
// parameters); a program runs, anything else opens with its default
// program. With `wait` the call polls every 100 ms, keeping the event loop
// running, until the process ends or the object is closed.
class cExecute {
public:
    ~cExecute() { Close(); }
    bool ShellX(const QString& strCommandLine, int WindowStyle = 1, quintptr lngOwnerhWnd = 0,
                bool blnWait = false);
    // Stops a wait in progress (the object is being closed).
    void Close() { closing_ = true; }

    // The split of step 1: file and parameters.
    static std::pair<QString, QString> SplitCommandLine(const QString& line);

private:
    bool run(const QString& program, const QStringList& arguments, bool wait);
    bool closing_ = false;
};

// A label made into a web link: blue, underlined, the hand pointer; a click
// turns it magenta while the page opens, then blue again. The window shows
// it; the model holds what the label shows.
class CILink : public QObject {
    Q_OBJECT
public:
    explicit CILink(ProgramLauncher& launcher, QObject* parent = nullptr)
        : QObject(parent), launcher_(launcher) {}

    // Makes `label` (its object name) the link; it takes Caption and ToolTipText.
    void setInternetLink(const QString& label);
    QString InternetLink() const { return label_; }
    QString URL;
    QString Caption() const { return caption_; }
    void setCaption(const QString& text);
    QString ToolTipText() const { return toolTip_; }
    void setToolTipText(const QString& text);
    enum class LinkColor { Blue, Magenta };
    LinkColor Color() const { return color_; }
    static constexpr bool Underline = true;
    static constexpr Qt::CursorShape Cursor = Qt::PointingHandCursor;

    void Click();

Q_SIGNALS:
    void changed();

private:
    ProgramLauncher& launcher_;
    QString label_, caption_, toolTip_;
    LinkColor color_ = LinkColor::Blue;
};

} // namespace lumi
