// The window under a real X server: keys and clicks go through Xvfb and
// xdotool, with the X keyboard layouts a user has, and the window's state is
// read back from the probe program. Qt Test's own key events carry no text
// for Delete and bypass the input method, so only this shows those paths.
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

    QString xvfb_, xdotool_, setxkbmap_;
    QString display_;
    QTemporaryDir runtimeDir_;
    QProcess server_;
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
    QVERIFY(!xvfb_.isEmpty() && !xdotool_.isEmpty() && !setxkbmap_.isEmpty());

    // -displayfd picks a free display and tells its number, so parallel runs never collide;
    // -noreset keeps the layout set while no client is connected.
    dieWithParent(server_);
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start(xvfb_, {"-displayfd", "1", "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    QVERIFY2(server_.waitForStarted(), qPrintable(server_.errorString()));
    while (!server_.canReadLine())
        QVERIFY2(server_.waitForReadyRead(StateTimeoutMs), "Xvfb told no display number");
    display_ = QLatin1Char(':') + QString::fromLatin1(server_.readLine().trimmed());
}

void WindowOnX11Test::cleanupTestCase()
{
    server_.terminate();
    server_.waitForFinished();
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
    probe_.setProcessEnvironment(environment);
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
    probe_.closeWriteChannel();
    if (!probe_.waitForFinished()) {
        probe_.kill();
        probe_.waitForFinished();
    }
}

std::optional<QByteArray> WindowOnX11Test::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display_);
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

QTEST_GUILESS_MAIN(WindowOnX11Test)
#include "test_window_on_x11.moc"
