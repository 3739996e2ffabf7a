#pragma once
// The window host of the Kotodama engine: script windows and their
// objects, properties and events, the turtle and drawing, pictures and
// their filters, menus, the common dialogs and the window commands.
//
// It is one family (KtdFamily) that registers the rows of these words, the
// engine's object host (KtdObjectHost: "object の property", オブジェクト
// conditions) and the library families' host port (KtdHostPort: mouse,
// turtle, colours, clipboard). The composition root installs it:
//
//   lumi::KtdWindowHost& windows = lumi::installWindowHost(engine);
//
// Everything runs on the user-interface thread; event procedures run nested
// inside the waits and loops that let window messages through.

#include "script/core/KtdContext.h"
#include "script/core/KtdRegistry.h"
#include "script/core/families/LibraryPorts.h"
#include "script/host/KTDWindow.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;
class QTimer;
class QWidget;
class QEvent;

namespace lumi {

class KTD;
class KTDWindow;
class KtdComponent;
class KtdCanvas;
class KtdTurtleIcon;

// One script object: a window, a control, a timer or a turtle.
struct KtdObject {
    QString kind;  // the kind word (ボタン, ウィンドウ, ライン …)
    int index = 0; // the number after the kind word
    QString key;   // the registry key
    QString name;  // the name given at creation, else the kind word and number
    QPointer<QWidget> widget;
    QPointer<KTDWindow> window; // the window that holds it (a window: itself)
    QPointer<QTimer> timer;
    QString info; // 情報
    bool isWindow() const;
};
using KtdObjectPtr = std::shared_ptr<KtdObject>;

// The common-dialog object (選択ウィンドウ).
struct ZeComdlg {
    QString FileName;
    QString Filter; // with NUL characters between its pieces
    QString DialogTitle;
    qint32 Flags = 0;
    QColor Color = Qt::black;
    QString FontName;
    int FontSize = 0;
    bool FontBold = false, FontItalic = false, FontUnderline = false, FontStrikethrough = false;
    bool Cancel = false;
};

class KtdWindowHost final : public KtdFamily, public KtdObjectHost, public KtdHostPort {
public:
    explicit KtdWindowHost(KTD& engine);
    ~KtdWindowHost() override;

    // ---- KtdFamily
    void registerRows(KtdRegistry& rows) override;
    void reset(KtdContext& k) override;
    void endRun(KtdContext& k) override;

    // ---- KtdObjectHost
    bool offerSentence(KtdContext& k) override;
    bool offerToBrowser(KtdContext& k) override;
    std::optional<QString> property(KtdContext& k, const QString& term) override;
    bool setProperty(KtdContext& k, const QString& name, const QString& value) override;
    bool exists(KtdContext& k, const QString& name) override;
    QString nameOf(quintptr windowHandle) override;

    // ---- KtdHostPort
    QString clipboardText() override;
    void setClipboardText(const QString& text) override;
    QSize screenSize() override;
    QPoint windowMouse() override { return mouse_; }
    QPoint screenMouse() override;
    QPointF turtlePosition() override;
    QString pixelColour(const std::optional<QPoint>& at) override;
    QString drawingColour() override;
    quintptr windowHandle() override;
    int mouseCursor() override { return cursor_; }
    int pressedButton() override { return button_; }
    int pressedKey() override { return key_; }
    QStringList windowTitles() override;
    QString activeWindowTitle() override;
    QStringList fontNames() override;

    // ---- for the program and tests
    KTDWindow* mainWindow() const { return main_; }
    KTDWindow* currentWindow() const { return current_; }
    // The object of that name, without creating or reporting anything.
    KtdObjectPtr find(const QString& name) const;
    QList<KTDWindow*> windows() const;
    ZeComdlg& dialog() { return dialog_; }
    // Whether the script waits in 待機 for what happens in its windows.
    bool waiting() const { return waiting_; }
    // The turtle.
    double heading() const { return heading_; }
    KtdCanvas* surface() const;
    // Where plugins that make extension components are found.
    void setPluginFolder(const QString& folder) { pluginFolder_ = folder; }
    // On the console the windows live offscreen, but the screen questions
    // keep the console's answers: a 640 x 480 screen, the mouse at 0, 0.
    void setConsoleScreen(bool console) { consoleScreen_ = console; }
    // Dialogs are shown through these, so a test can answer them.
    std::function<void(QWidget* dialog)> onDialog;

private:
    friend class KtdHostAccess;
    KTD& ktd_;
    KtdContext* k_ = nullptr;

    // ---- objects (KtdObjects.cpp)
    QHash<QString, KtdObjectPtr> objects_;
    QHash<quintptr, KtdObjectPtr> byWidget_;
    QPointer<KTDWindow> main_, current_;
    KtdObjectPtr lastUsed_, eventObject_, subject_;
    QString subjectName_;
    int windowCounter_ = 1;
    bool cancelNextClose_ = false;
    bool running_ = false;
    bool waiting_ = false;
    QPoint nextSlot_;

    KTDWindow* loadMainWindow();
    void unloadAll();
    KtdObjectPtr windowObject(KTDWindow* w) const;
    KtdObjectPtr lookup(KtdContext& k, const QString& name, bool quiet);
    KtdObjectPtr create(KtdContext& k, const QString& kindText, const QString& givenName,
                        bool visible);
    KtdObjectPtr createWindow(KtdContext& k, const QString& kind, int number, const QString& name);
    KtdObjectPtr createControl(KtdContext& k, const QString& kind, int index, const QString& name);
    QWidget* makeWidget(const QString& kind, KtdCanvas* parent);
    void place(QWidget* widget, KtdCanvas* surface);
    void remove(const KtdObjectPtr& object);
    void closeWindow(KTDWindow* w, bool byCommand);
    // The kind word that begins a name, or empty; `rest` gets what follows.
    static QString kindOf(const QString& name, QString* rest);
    static bool isWindowKind(const QString& kind);
    QString keyFor(KTDWindow* window, const QString& name) const;
    void showWindow(KTDWindow* w);

    // ---- properties (KtdProperties.cpp)
    std::optional<QString> access(KtdContext& k, bool get, const QString& text,
                                  const QString& value, bool quiet);
    std::optional<QString> readProperty(KtdContext& k, const KtdObjectPtr& o, const QString& word);
    bool writeProperty(KtdContext& k, const KtdObjectPtr& o, const QString& word,
                       const QString& value);
    std::optional<QString> dialogProperty(KtdContext& k, bool get, const QString& word,
                                          const QString& value);
    std::optional<QString> menuProperty(KtdContext& k, bool get, const QString& text,
                                        const QString& value);
    struct PrinterState {
        int orientation = 1, paper = 9, colourMode = 2;
    } printer_;
    std::optional<QString> printerProperty(KtdContext& k, bool get, const QString& word,
                                           const QString& value);
    std::optional<QString> driveProperty(KtdContext& k, const QString& drive, const QString& word);
    static QString contentOf(QWidget* w);
    static void setContentOf(QWidget* w, const QString& text);

    // ---- events (KtdEvents.cpp)
    QPoint mouse_;
    int button_ = 0, key_ = 0, cursor_ = 0;
    void wireEvents(const KtdObjectPtr& o);
    void canvasEvent(const KtdObjectPtr& window, QEvent* e);
    bool fire(const KtdObjectPtr& o, const QString& words);
    QStringList procedureNames(const KtdObject& o, const QString& words) const;
    bool userClose(KTDWindow* w);

    // ---- drawing (KtdDrawing.cpp)
    double heading_ = 90;
    bool penUp_ = false;
    bool builtInShape_ = true;
    bool turtleShown_ = true;
    bool turtleUsed_ = false; // shown once the script draws or calls it
    QColor colour_ = Qt::black;
    int penWidth_ = 1;
    QPointer<KtdCanvas> surface_;
    QPointer<KtdTurtleIcon> turtle_;
    QImage turtlePicture_;
    int jpegQuality_ = 0;
    bool jpegProgressive_ = false;
    void registerDrawing(KtdRegistry& rows);
    void resetTurtle();
    KtdTurtleIcon* turtleOn(KtdCanvas* surface);
    void moveTurtle(KtdContext& k, double distance);
    void turn(double degrees);
    void afterDrawing(KtdContext& k);
    bool numberArgument(KtdContext& k, double& n);
    QPointF pointOf(KtdContext& k, const QString& text, QPointF fallback);
    void drawBranch(QPainter& p, QPointF from, double heading, double length, int branches,
                    double angle, int depth);
    KtdCanvas* imageTarget(KtdContext& k);
    void imageCommand(KtdContext& k, int number);
    void transition(KtdContext& k, int number);
    bool savePicture(KtdContext& k);

    // ---- menus (KtdMenus.cpp)
    struct MenuState {
        QList<QMenu*> levels; // popup by level; level 1 first
        int level = 0;
        int counter = 0;
        int counterAtTop = -1;
        QStringList names;
        QHash<int, QString> fullNames; // command number -> full item name
        QHash<QString, int> numbers;   // item text -> command number
        QHash<int, QAction*> actions;
        QHash<QString, QMenu*> menus; // menu name -> popup
        bool clicking = false;
    } menu_;
    void registerMenus(KtdRegistry& rows);
    bool createMenu(KtdContext& k, const QString& text);
    QMenuBar* menuBarOf(KTDWindow* w);
    void menuClicked(int number);
    void clearMenus();

    // ---- extension components (KtdComponents.cpp)
    QString pluginFolder_;
    bool consoleScreen_ = false;
    std::map<QString, std::unique_ptr<KtdComponent>> components_;
    static QString componentId(const QString& name);
    KtdComponent* component(KtdContext& k, const QString& programId);

    // ---- dialogs and window commands (KtdDialogs.cpp)
    ZeComdlg dialog_;
    void registerDialogs(KtdRegistry& rows);
    void choose(KtdContext& k);
    QPointer<QWidget> findDialog_;
    QPointer<QSystemTrayIcon> tray_;
    void findAndReplace(KtdContext& k); // KtdFindReplace.cpp
    int runDialog(QWidget* dialog);
};

// Creates the window host, installs it as the engine's family, object host
// and host port, and returns it (the engine owns it).
KtdWindowHost& installWindowHost(KTD& engine);

} // namespace lumi
