// Any bytes, read as a code page 932 script, run through the interpreter.
// A run is bounded by a number of sentences, a number of boxes and, for the
// commands that wait, a watchdog that stops it; the platform port refuses
// programs and file changes and the gate refuses system commands, so a run
// touches nothing outside the process.
#include "common/Cp932.h"
#include "script/core/KTD.h"
#include "script/core/KtdEngine.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

class FuzzUser final : public lumi::UserPort {
public:
    lumi::KTD* engine = nullptr;
    int boxes = 0;
    lumi::BoxResult messageBox(const lumi::MessageBoxRequest& box) override {
        if (++boxes > 200 && engine)
            engine->DoStop();
        return lumi::buttonsOf(box.buttons).value(box.defaultButton, lumi::BoxResult::OK);
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

class FuzzSystem final : public lumi::KtdSystemPort {
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56)); }
    qint32 accessNumber(const QDate&) const override { return 4242; }
    std::optional<QString> engineSetting(const QString&) const override {
        return QStringLiteral("False");
    }
    lumi::KtdStartedProgram startProgram(const QString&, bool,
                                         const std::function<bool()>&) override {
        return {};
    }
    bool makeFolder(const QString&) override { return false; }
    bool removeFolder(const QString&) override { return false; }
    bool removeFile(const QString&) override { return false; }
    bool copyFile(const QString&, const QString&) override { return false; }
    bool moveFile(const QString&, const QString&) override { return false; }
    bool writeFile(const QString&, const QByteArray&) override { return false; }
    bool setCurrentFolder(const QString&) override { return false; }
};

// Stops the run when it has not ended within the time (待機, 待て).
class Watchdog {
public:
    explicit Watchdog(lumi::KTD& engine)
        : thread_([this, &engine] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(2), [this] { return finished_; }))
                  engine.DoStop();
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    const QString script =
        lumi::cp932::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    FuzzUser user;
    FuzzSystem system;
    lumi::KTD engine(user, &system);
    user.engine = &engine;
    engine.engine().setSentenceBudget(20000);
    Watchdog watchdog(engine);
    engine.Run(script, 0, QString(), 0);
    return 0;
}
