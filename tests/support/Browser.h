#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

// Debian's Chromium, headless, driven through browser_driver.py. Each
// question waits in an event loop, so a board in the same thread goes on
// serving the page meanwhile.
namespace ardenza::testing {

class Browser {
public:
    static constexpr int AnswerTimeoutMs = 60000;

    ~Browser()
    {
        if (driver_.state() == QProcess::NotRunning)
            return;
        driver_.closeWriteChannel(); // the driver ends the browser and itself
        QEventLoop loop;
        QObject::connect(&driver_, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        if (driver_.state() != QProcess::NotRunning) {
            driver_.kill();
            driver_.waitForFinished();
        }
    }

    // False, with the reason in error(), when the browser cannot start.
    bool start(const QString& downloads)
    {
        driver_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver_.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(ARDENZA_BROWSER_DRIVER), downloads});
        if (!driver_.waitForStarted())
            return fail(QStringLiteral("python3 did not start: ") + driver_.errorString());
        const QJsonObject answer = readAnswer();
        if (!answer.value(QStringLiteral("ok")).toBool())
            return fail(answer.value(QStringLiteral("error")).toString() +
                        QStringLiteral(" (scripts/install-deps browser installs Chromium, its driver and "
                                       "Selenium)"));
        return true;
    }

    QString error() const { return error_; }

    // The command's value; a failed command ends the test run with its error.
    QJsonValue ask(const QJsonObject& command)
    {
        driver_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        const QJsonObject answer = readAnswer();
        if (!answer.value(QStringLiteral("ok")).toBool())
            qFatal("the browser could not %s: %s", qPrintable(command.value(QStringLiteral("op")).toString()),
                   qPrintable(answer.value(QStringLiteral("error")).toString()));
        return answer.value(QStringLiteral("value"));
    }

    void open(const QString& url) { ask({{"op", "open"}, {"url", url}}); }
    QStringList texts(const QString& css) { return strings(ask({{"op", "texts"}, {"css", css}})); }
    QStringList attributes(const QString& css, const QString& name)
    {
        return strings(ask({{"op", "attributes"}, {"css", css}, {"name", name}}));
    }
    qsizetype count(const QString& css) { return texts(css).size(); }
    void click(const QString& css, int index = 0) { ask({{"op", "click"}, {"css", css}, {"index", index}}); }
    void select(const QString& css, const QString& value)
    {
        ask({{"op", "select"}, {"css", css}, {"value", value}});
    }
    void fill(const QString& css, const QString& value)
    {
        ask({{"op", "fill"}, {"css", css}, {"value", value}});
    }
    int fetchStatus(const QString& method, const QString& path)
    {
        return ask({{"op", "fetch"}, {"method", method}, {"path", path}}).toInt();
    }
    QJsonObject alerts() { return ask({{"op", "alerts"}}).toObject(); }
    QStringList downloads() { return strings(ask({{"op", "downloads"}})); }
    // The page laid out for a screen of this size until told again; 0 by 0: the window's own.
    void viewport(int width, int height) { ask({{"op", "viewport"}, {"width", width}, {"height", height}}); }
    // Per element: {"box", "text": the box around its text or null, "smallestType": px or null,
    // "viewport": {"width", "height"}}; boxes as {"left", "top", "right", "bottom"}.
    // "frozen" or "active", as Chromium's page lifecycle has them.
    void lifecycle(const QString& state) { ask({{"op", "lifecycle"}, {"state", state}}); }
    QJsonArray boxes(const QString& css) { return ask({{"op", "boxes"}, {"css", css}}).toArray(); }
    bool screenshot(const QString& path, int width, int height)
    {
        return ask({{"op", "screenshot"}, {"path", path}, {"width", width}, {"height", height}}).toBool();
    }

private:
    static QStringList strings(const QJsonValue& value)
    {
        QStringList list;
        for (const QJsonValue& item : value.toArray())
            list.append(item.toString());
        return list;
    }

    QJsonObject readAnswer()
    {
        QEventLoop loop;
        QObject::connect(&driver_, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(&driver_, &QProcess::finished, &loop, &QEventLoop::quit);
        bool late = false;
        QTimer::singleShot(AnswerTimeoutMs, &loop, [&] {
            late = true;
            loop.quit();
        });
        while (!driver_.canReadLine() && !late && driver_.state() == QProcess::Running)
            loop.exec();
        if (!driver_.canReadLine())
            return {{"ok", false}, {"error", QStringLiteral("the browser's driver gave no answer")}};
        return QJsonDocument::fromJson(driver_.readLine()).object();
    }

    bool fail(const QString& reason)
    {
        error_ = reason;
        return false;
    }

    QProcess driver_;
    QString error_;
};

} // namespace ardenza::testing
