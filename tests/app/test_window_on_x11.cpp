// The window under a real X server: keys and clicks go through Xvfb and
// xdotool, with the X keyboard layouts a user has, and the window's state is
// read back from the probe program. Qt Test's own key events carry no text
// for Delete and bypass the input method, so only this shows those paths.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <sys/prctl.h>

namespace {

constexpr int StateTimeoutMs = 20000;
// python3-gi and the AT-SPI bindings install into Debian's own Python.
constexpr char DebianPython[] = "/usr/bin/python3";

// A child that dies with the test, so no server outlives a crashed run.
void dieWithParent(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

QString findProgram(const QString& name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qWarning("%s is missing: run scripts/install-deps desktop", qPrintable(name));
    return path;
}

} // namespace

class WindowOnX11Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void deleteAndBackspaceEdit();
    void onlyDigitsEnterByTyping();
    void commandKeepsTheFocusOnItsButton_data();
    void commandKeepsTheFocusOnItsButton();
    void commandWithAFailureBoxKeepsTheFocusOnItsButton();
    void fileDialogsKeepNothingBetweenRuns();
    void fileDialogStartsAtTheLastChosenFileWithinARun();
    void loadOfATypedNameThatNamesNoFileShowsTheBox();
    void everyButtonHasANameAScreenReaderSays();

private:
    // What the program wrote on stdout, or nothing when it failed.
    std::optional<QByteArray> run(const QString& program, const QStringList& arguments);
    std::optional<QByteArray> xdotool(const QStringList& arguments) { return run(xdotool_, arguments); }
    // Space-separated xdotool key names, pressed one after the other.
    std::optional<QByteArray> keys(const QString& sequence)
    {
        return xdotool(QStringList{"key", "--clearmodifiers", "--delay", "20"} + sequence.split(' '));
    }
    QJsonObject request(const QString& line);
    QJsonObject state() { return request(QStringLiteral("state")); }
    QString focus() { return state().value("focus").toString(); }
    QString fieldText(int panel) { return state().value("texts").toArray().at(panel).toString(); }
    QStringList list(const char* name);
    void click(const QString& control);
    void answerTheBox();
    // The visible top-level window of that title, once it is there, with the keyboard.
    QString focusWindow(const QString& title);
    // The file dialog that a click on command brings, with the keyboard.
    void openFileDialog(const QString& command, const QString& title);
    // What the open file dialog shows.
    QJsonObject fileDialogShown() { return state().value("modal").toObject(); }
    // The same, answered with keys.
    void answerFileDialog(const QString& command, const QString& title, const QString& keys);
    // A run of the window, for the user of this test.
    void startProbe();
    void endProbe();
    bool onlyOnce();

    QString xvfb_, xdotool_, setxkbmap_, dbusDaemon_, dbusSend_;
    QString display_;
    QTemporaryDir runtimeDir_;
    std::optional<QTemporaryDir> user_; // home, config and work folders of one probe
    QProcess server_;
    QProcess sessionBus_; // with the accessibility bus, as a desktop session has them
    QString sessionBusAddress_;
    QProcess probe_;
    QString window_;
};

void WindowOnX11Test::initTestCase_data()
{
    // Two ways a user composes a letter: a compose key on the default
    // layout, and the dead keys of a German keyboard. Each sequence delivers
    // its letter as an input method commit or a key, as noted.
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("inForce"); // how setxkbmap -query ends, blanks simplified
    QTest::addColumn<QStringList>("letterKeys");
    QTest::addColumn<QStringList>("lettersArrive");
    QTest::newRow("us, as Xvfb starts")
        << QStringList{"-layout", "us", "-option", ""} << "layout: us" << QStringList{} << QStringList{};
    QTest::newRow("us, compose key") << QStringList{"-layout", "us", "-option", "", "-option", "compose:ralt"}
                                     << "layout: us options: compose:ralt"
                                     << QStringList{"Multi_key apostrophe e", "Multi_key asciicircum a",
                                                    "Multi_key quotedbl a"}
                                     << QStringList{"commit \u00e9", "commit \u00e2", "commit \u00e4"};
    QTest::newRow("de, dead keys") << QStringList{"-layout", "de", "-option", ""} << "layout: de"
                                   << QStringList{"dead_acute e", "dead_circumflex a", "adiaeresis", "ssharp"}
                                   << QStringList{"commit \u00e9", "commit \u00e2", "key \u00e4",
                                                  "key \u00df"};
}

void WindowOnX11Test::initTestCase()
{
    xvfb_ = findProgram("Xvfb");
    xdotool_ = findProgram("xdotool");
    setxkbmap_ = findProgram("setxkbmap");
    dbusDaemon_ = findProgram("dbus-daemon");
    dbusSend_ = findProgram("dbus-send");
    QVERIFY(!xvfb_.isEmpty() && !xdotool_.isEmpty() && !setxkbmap_.isEmpty() && !dbusDaemon_.isEmpty() &&
            !dbusSend_.isEmpty());

    // -displayfd picks a free display and tells its number, so parallel runs never collide;
    // -noreset keeps the layout set while no client is connected.
    dieWithParent(server_);
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(xvfb_, {"-displayfd", "1", "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    QVERIFY2(server_.waitForStarted(), qPrintable(server_.errorString()));
    while (!server_.canReadLine())
        QVERIFY2(server_.waitForReadyRead(StateTimeoutMs), "Xvfb told no display number");
    display_ = QLatin1Char(':') + QString::fromLatin1(server_.readLine().trimmed());

    // The services it starts keep their sockets and files in the runtime folder.
    QProcessEnvironment busEnvironment = QProcessEnvironment::systemEnvironment();
    busEnvironment.insert("XDG_RUNTIME_DIR", runtimeDir_.path());
    busEnvironment.insert("HOME", runtimeDir_.path());
    sessionBus_.setProcessEnvironment(busEnvironment);
    dieWithParent(sessionBus_);
    sessionBus_.setStandardErrorFile(QProcess::nullDevice()); // it tells of every service it starts
    sessionBus_.start(dbusDaemon_, {"--session", "--nofork", "--print-address=1"});
    QVERIFY2(sessionBus_.waitForStarted(), qPrintable(sessionBus_.errorString()));
    while (!sessionBus_.canReadLine())
        QVERIFY2(sessionBus_.waitForReadyRead(StateTimeoutMs), "dbus-daemon told no address");
    sessionBusAddress_ = QString::fromLatin1(sessionBus_.readLine().trimmed());
    // Asking for its address starts the accessibility bus; Qt only looks for it.
    QVERIFY(run(dbusSend_, {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                            "org.a11y.Bus.GetAddress"}));
}

void WindowOnX11Test::cleanupTestCase()
{
    for (QProcess* process : {&sessionBus_, &server_}) {
        process->terminate();
        process->waitForFinished();
    }
}

void WindowOnX11Test::init()
{
    QFETCH_GLOBAL(QStringList, layout);
    QFETCH_GLOBAL(QString, inForce);
    // Set before the window starts, so it never meets a layout change.
    QVERIFY(run(setxkbmap_, layout));
    const auto query = run(setxkbmap_, {"-query"});
    QVERIFY(query);
    QVERIFY2(QString::fromLatin1(*query).simplified().endsWith(inForce), query->constData());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display_);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("QT_IM_MODULE"); // Qt's own compose input context, as on a plain desktop
    environment.insert("XDG_RUNTIME_DIR", runtimeDir_.path());
    environment.insert("DBUS_SESSION_BUS_ADDRESS", sessionBusAddress_);
    environment.remove("AT_SPI_BUS_ADDRESS");
    environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"); // as with a screen reader running
    // A user of its own, whose files show what the window kept.
    user_.emplace();
    for (const char* folder : {"home", "config", "work"})
        QVERIFY(QDir(user_->path()).mkdir(folder));
    environment.insert("HOME", user_->filePath("home"));
    environment.insert("XDG_CONFIG_HOME", user_->filePath("config"));
    probe_.setWorkingDirectory(user_->filePath("work"));
    probe_.setProcessEnvironment(environment);
    startProbe();
}

void WindowOnX11Test::startProbe()
{
    probe_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dieWithParent(probe_);
    probe_.start(QStringLiteral(ARDENZA_WINDOW_PROBE));
    QVERIFY2(probe_.waitForStarted(), qPrintable(probe_.errorString()));
    while (!probe_.canReadLine())
        QVERIFY2(probe_.waitForReadyRead(StateTimeoutMs), "the window did not come up");
    window_ = QJsonDocument::fromJson(probe_.readLine()).object().value("window").toString();
    QVERIFY(!window_.isEmpty());

    // Without a window manager nothing gives the window the keyboard but this.
    QVERIFY(xdotool({"windowfocus", "--sync", window_}));
    QTRY_COMPARE_WITH_TIMEOUT(focus(), QStringLiteral("Text_0"), StateTimeoutMs);
}

void WindowOnX11Test::cleanup()
{
    endProbe();
}

void WindowOnX11Test::endProbe()
{
    if (probe_.state() == QProcess::NotRunning)
        return;
    probe_.closeWriteChannel();
    if (!probe_.waitForFinished()) {
        probe_.kill();
        probe_.waitForFinished();
    }
}

bool WindowOnX11Test::onlyOnce()
{
    // What does not depend on the keyboard layout runs with the first one only.
    QFETCH_GLOBAL(QString, inForce);
    return inForce == QLatin1String("layout: us");
}

std::optional<QByteArray> WindowOnX11Test::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display_);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", sessionBusAddress_);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(StateTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s %s failed", qPrintable(program), qPrintable(arguments.join(' ')));
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

QJsonObject WindowOnX11Test::request(const QString& line)
{
    probe_.write(line.toUtf8() + '\n');
    while (!probe_.canReadLine())
        if (!probe_.waitForReadyRead(StateTimeoutMs)) {
            qWarning("the probe did not answer '%s'", qPrintable(line));
            return {};
        }
    const QJsonObject answer = QJsonDocument::fromJson(probe_.readLine()).object();
    if (answer.contains("error"))
        qWarning("probe: %s", qPrintable(answer.value("error").toString()));
    return answer;
}

QStringList WindowOnX11Test::list(const char* name)
{
    QStringList items;
    for (const QJsonValue& item : state().value(QLatin1String(name)).toArray())
        items.append(item.toString());
    return items;
}

void WindowOnX11Test::click(const QString& control)
{
    const QJsonObject where = request(QStringLiteral("where ") + control);
    QVERIFY2(where.contains("x"), qPrintable(control));
    // One client, so the click comes after the move. No --sync: it waits for
    // a motion that never comes when the pointer is already there.
    QVERIFY(xdotool({"mousemove", "--window", window_, QString::number(where.value("x").toInt()),
                     QString::number(where.value("y").toInt()), "click", "1"}));
}

void WindowOnX11Test::deleteAndBackspaceEdit()
{
    click("Text_2"); // start text "16"
    QTRY_COMPARE_WITH_TIMEOUT(focus(), QStringLiteral("Text_2"), StateTimeoutMs);
    QVERIFY(request("forget").isEmpty());

    QVERIFY(keys("Home Delete"));
    QTRY_COMPARE_WITH_TIMEOUT(fieldText(2), QStringLiteral("6"), StateTimeoutMs);
    QVERIFY(keys("End 2 5"));
    QTRY_COMPARE_WITH_TIMEOUT(fieldText(2), QStringLiteral("625"), StateTimeoutMs);
    QVERIFY(keys("BackSpace"));
    QTRY_COMPARE_WITH_TIMEOUT(fieldText(2), QStringLiteral("62"), StateTimeoutMs);
    QVERIFY(keys("Home Delete"));
    QTRY_COMPARE_WITH_TIMEOUT(fieldText(2), QStringLiteral("2"), StateTimeoutMs);
    // What X delivers for the two keys, which is what the filter has to judge.
    QCOMPARE(list("typed"), (QStringList{"key \x7f", "key 2", "key 5", "key \b", "key \x7f"}));
}

void WindowOnX11Test::onlyDigitsEnterByTyping()
{
    QFETCH_GLOBAL(QStringList, letterKeys);
    QFETCH_GLOBAL(QStringList, lettersArrive);
    QVERIFY(keys("ctrl+a"));
    QVERIFY(request("forget").isEmpty());
    const QStringList signs{"a", "Z", "minus", "plus", "period", "comma", "space"};
    for (const QString& sequence : signs + letterKeys)
        QVERIFY(keys(sequence));
    // Keys arrive in order, so once the digit is in, everything before it has been judged.
    QVERIFY(keys("3"));
    QTRY_COMPARE_WITH_TIMEOUT(list("typed").size(), signs.size() + lettersArrive.size() + 1, StateTimeoutMs);
    QCOMPARE(fieldText(0), QStringLiteral("3"));
    QCOMPARE(list("typed").mid(signs.size()), lettersArrive + QStringList{"key 3"});
}

void WindowOnX11Test::commandKeepsTheFocusOnItsButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("framesPerCommand");
    QTest::newRow("Read of panel 0, a field next in the chain") << "CMD_READ_0" << 1;
    QTest::newRow("Write of panel 0") << "CMD_WRITE_0" << 1;
    QTest::newRow("Read of panel 12, the port list next") << "CMD_READ_12" << 1;
    QTest::newRow("Read All, thirteen locks") << "Command2" << 13;
}

void WindowOnX11Test::commandKeepsTheFocusOnItsButton()
{
    QFETCH(QString, button);
    QFETCH(int, framesPerCommand);
    const auto finishedAfter = [this](int frames) {
        const QJsonObject now = state();
        return now.value("frames").toInt() == frames && now.value("commandsEnabled").toBool();
    };
    QVERIFY(request("forget").isEmpty());
    const QJsonValue textsBefore = state().value("texts");

    click(button);
    QTRY_VERIFY_WITH_TIMEOUT(finishedAfter(framesPerCommand), StateTimeoutMs);
    QCOMPARE(focus(), button);
    QCOMPARE(list("fieldFocus"), QStringList{"out Text_0"}); // the click itself took it
    QVERIFY(request("forget").isEmpty());

    QVERIFY(keys("space"));
    QTRY_VERIFY_WITH_TIMEOUT(finishedAfter(2 * framesPerCommand), StateTimeoutMs);
    QCOMPARE(focus(), button);
    QCOMPARE(list("fieldFocus"), QStringList{});
    QCOMPARE(state().value("boxes").toInt(), 0);
    QCOMPARE(state().value("texts"), textsBefore); // no field was clamped on the way
}

void WindowOnX11Test::answerTheBox()
{
    const auto box = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Error$"});
    QVERIFY(box);
    QVERIFY(xdotool({"windowfocus", "--sync", QString::fromLatin1(box->trimmed())}));
    QVERIFY(keys("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(!state().value("boxOpen").toBool(), StateTimeoutMs);
    // What a window manager does when a box goes away.
    QVERIFY(xdotool({"windowfocus", "--sync", window_}));
}

void WindowOnX11Test::commandWithAFailureBoxKeepsTheFocusOnItsButton()
{
    QVERIFY(request("device /nonexistent/ttyArdenza").isEmpty());
    QVERIFY(request("forget").isEmpty());
    click("CMD_READ_0");
    answerTheBox();
    QTRY_COMPARE_WITH_TIMEOUT(focus(), QStringLiteral("CMD_READ_0"), StateTimeoutMs);
    QVERIFY(state().value("commandsEnabled").toBool());
    QCOMPARE(list("fieldFocus"), QStringList{"out Text_0"});
    QVERIFY(request("forget").isEmpty());

    QVERIFY(keys("space"));
    answerTheBox();
    QTRY_COMPARE_WITH_TIMEOUT(state().value("boxes").toInt(), 2, StateTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(focus(), QStringLiteral("CMD_READ_0"), StateTimeoutMs);
    QCOMPARE(list("fieldFocus"), QStringList{});
    QCOMPARE(state().value("frames").toInt(), 0);
}

QString WindowOnX11Test::focusWindow(const QString& title)
{
    // xdotool walks every window and stops with BadWindow when one closes
    // meanwhile (the file dialog, as the box comes up): it looks again.
    std::optional<QByteArray> found;
    QElapsedTimer clock;
    clock.start();
    while (!(found = xdotool({"search", "--sync", "--onlyvisible", "--name", '^' + title + '$'})))
        if (clock.hasExpired(StateTimeoutMs))
            return {};
    const QString id = QString::fromLatin1(found->trimmed().split('\n').constFirst());
    return xdotool({"windowfocus", "--sync", id}) ? id : QString();
}

void WindowOnX11Test::openFileDialog(const QString& command, const QString& title)
{
    click(command);
    QVERIFY2(!focusWindow(title).isEmpty(), qPrintable(title));
    QTRY_COMPARE_WITH_TIMEOUT(state().value("modal").toObject().value("title").toString(), title,
                              StateTimeoutMs);
}

void WindowOnX11Test::answerFileDialog(const QString& command, const QString& title, const QString& sequence)
{
    openFileDialog(command, title);
    QVERIFY(keys(sequence));
}

void WindowOnX11Test::fileDialogsKeepNothingBetweenRuns()
{
    if (!onlyOnce())
        QSKIP("the same with every layout");
    const QString work = user_->filePath("work");
    const auto dialogClosed = [this] { return !state().value("boxOpen").toBool(); };

    // Used: Save to a typed name, and Load it back.
    answerFileDialog("Command3", "Save As", "k e p t period q c f Return");
    QTRY_VERIFY_WITH_TIMEOUT(dialogClosed(), StateTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(work + "/kept.qcf"), StateTimeoutMs);
    QVERIFY(xdotool({"windowfocus", "--sync", window_}));
    answerFileDialog("Command4", "Open", "k e p t period q c f Return");
    QTRY_VERIFY_WITH_TIMEOUT(dialogClosed(), StateTimeoutMs);
    // And cancelled, both.
    for (const auto& [command, title] : {std::pair{"Command3", "Save As"}, std::pair{"Command4", "Open"}}) {
        QVERIFY(xdotool({"windowfocus", "--sync", window_}));
        answerFileDialog(command, title, "Escape");
        QTRY_VERIFY_WITH_TIMEOUT(dialogClosed(), StateTimeoutMs);
    }
    QCOMPARE(state().value("boxes").toInt(), 0); // the Load found every key
    endProbe();
    QCOMPARE(probe_.exitCode(), 0);

    QStringList kept;
    for (const char* folder : {"home", "config"})
        for (QDirIterator entry(user_->filePath(folder),
                                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDirIterator::Subdirectories);
             entry.hasNext();)
            kept.append(entry.next());
    QCOMPARE(kept, QStringList{});
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"kept.qcf"});
}

void WindowOnX11Test::fileDialogStartsAtTheLastChosenFileWithinARun()
{
    if (!onlyOnce())
        QSKIP("the same with every layout");
    const QString work = QFileInfo(user_->filePath("work")).canonicalFilePath();
    const QString profiles = work + "/profiles";
    QVERIFY(QDir(work).mkdir("profiles"));
    const auto dialogClosed = [this] { return !state().value("boxOpen").toBool(); };
    const auto shown = [](const QString& title, const QString& folder, const QString& name) {
        return QJsonObject{{"title", title}, {"folder", folder}, {"name", name}};
    };

    // A first Save starts in the working folder with no name; the name typed
    // leads to another folder.
    openFileDialog("Command3", "Save As");
    QCOMPARE(fileDialogShown(), shown("Save As", work, ""));
    QVERIFY(keys("p r o f i l e s slash a period q c f Return"));
    QTRY_VERIFY_WITH_TIMEOUT(dialogClosed(), StateTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(profiles + "/a.qcf"), StateTimeoutMs);

    // The second Save starts at that file, which Return saves over.
    QVERIFY(xdotool({"windowfocus", "--sync", window_}));
    openFileDialog("Command3", "Save As");
    QCOMPARE(fileDialogShown(), shown("Save As", profiles, "a.qcf"));
    QVERIFY(keys("Return"));
    QVERIFY(!focusWindow("File exist!").isEmpty());
    QVERIFY(keys("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(dialogClosed(), StateTimeoutMs);

    // Load starts there too, and a cancelled dialog leaves it so.
    for (const char* answer : {"Escape", "Return"}) {
        QVERIFY(xdotool({"windowfocus", "--sync", window_}));
        openFileDialog("Command4", "Open");
        QCOMPARE(fileDialogShown(), shown("Open", profiles, "a.qcf"));
        QVERIFY(keys(answer));
        QTRY_VERIFY_WITH_TIMEOUT(dialogClosed(), StateTimeoutMs);
    }
    QCOMPARE(state().value("boxes").toInt(), 1); // the overwrite question; the Load found every key
    endProbe();
    QCOMPARE(probe_.exitCode(), 0);

    // A new run remembers none of it.
    startProbe();
    for (const auto& [command, title] : {std::pair{"Command3", "Save As"}, std::pair{"Command4", "Open"}}) {
        QVERIFY(xdotool({"windowfocus", "--sync", window_}));
        openFileDialog(command, title);
        QCOMPARE(fileDialogShown(), shown(title, work, ""));
        QVERIFY(keys("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(dialogClosed(), StateTimeoutMs);
    }
}

void WindowOnX11Test::loadOfATypedNameThatNamesNoFileShowsTheBox()
{
    if (!onlyOnce())
        QSKIP("the same with every layout");
    const QJsonObject before = state();

    answerFileDialog("Command4", "Open", "m i s s i n g period q c f Return");
    QVERIFY(!focusWindow("Error!").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(state().value("modal").toObject(),
                              (QJsonObject{{"title", "Error!"}, {"text", "File does not exist!"}}),
                              StateTimeoutMs);
    QVERIFY(keys("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(!state().value("boxOpen").toBool(), StateTimeoutMs);

    const QJsonObject after = state();
    QCOMPARE(after.value("boxes").toInt(), 1);
    QCOMPARE(after.value("texts"), before.value("texts"));
    QCOMPARE(after.value("selections"), before.value("selections"));
    QVERIFY(!QFile::exists(user_->filePath("work/missing.qcf")));
}

void WindowOnX11Test::everyButtonHasANameAScreenReaderSays()
{
    if (!onlyOnce())
        QSKIP("the same with every layout");
    // What a screen reader is told, once the window has joined the accessibility bus.
    const auto spokenNames = [this] {
        QStringList names;
        const auto listed =
            run(DebianPython, {ARDENZA_ACCESSIBLE_BUTTONS, QFileInfo(ARDENZA_WINDOW_PROBE).fileName()});
        for (const QJsonValue& name : QJsonDocument::fromJson(listed.value_or(QByteArray())).array())
            names.append(name.toString());
        return names;
    };
    QStringList names;
    QTRY_VERIFY_WITH_TIMEOUT(!(names = spokenNames()).isEmpty(), StateTimeoutMs);

    QStringList expected{"Transmit Channel Register: up",
                         "Transmit Channel Register: down",
                         "Receive Channel Register: up",
                         "Receive Channel Register: down",
                         "UART TX Timeout Register: up",
                         "UART TX Timeout Register: down",
                         "UART Buffer MTU Register: up",
                         "UART Buffer MTU Register: down",
                         "Network Group Register: up",
                         "Network Group Register: down",
                         "Write All",
                         "Read All",
                         "Save to File",
                         "Load from File"};
    for (int panel = 0; panel < 13; ++panel)
        expected << "Write"
                 << "Read";
    expected.sort();
    names.sort();
    QCOMPARE(names, expected);
}

QTEST_GUILESS_MAIN(WindowOnX11Test)
#include "test_window_on_x11.moc"
