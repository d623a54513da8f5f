// The UI driver's request lines as they come off its socket: cut into lines,
// the hello with its token, then each request run against a small scene with
// two password fields. Whatever the lines ask, no reply may carry a password
// field's text.
#include "fuzzinput.h"
#include "main/uiautomationsession.h"
#include "main/uiautomation.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <sanitizer/lsan_interface.h>

using namespace Corvane;

namespace {

constexpr char sceneQml[] = R"(
import QtQuick
Item {
    width: 320; height: 240
    Text { objectName: "label"; text: "Signed out" }
    TextInput { objectName: "password"; y: 40; width: 200; height: 30; maximumLength: 64
                echoMode: TextInput.Password; text: "s3cret-Pa55w0rd" }
    TextInput { objectName: "revealed"; y: 80; width: 200; height: 30; maximumLength: 64
                inputMethodHints: Qt.ImhSensitiveData; text: "an0ther-Secr3t" }
    Flickable { objectName: "list"; y: 120; width: 100; height: 60; contentHeight: 400
        Rectangle { objectName: "row"; y: 300; width: 10; height: 10 } }
}
)";

struct Scene
{
    QQuickWindow window;
    QQmlEngine engine;
    QQuickItem *root = nullptr;
    QList<QQuickItem *> secrets;
    UiAutomation automation{&window, nullptr};
};

Scene *makeScene()
{
    auto *s = new Scene;
    QQmlComponent component(&s->engine);
    component.setData(sceneQml, QUrl::fromLocalFile(QStringLiteral("/fuzz/Scene.qml")));
    s->root = qobject_cast<QQuickItem *>(component.create());
    if (!s->root) {
        qFatal("the scene did not load: %s", qPrintable(component.errorString()));
    }
    s->root->setParentItem(s->window.contentItem());
    for (const char *name : {"password", "revealed"})
        s->secrets.append(s->root->findChild<QQuickItem *>(QLatin1String(name)));
    return s;
}

// Every string in a reply, apart from the fixed error messages.
void collectStrings(const QJsonValue &value, QStringList &out)
{
    if (value.isString())
        out.append(value.toString());
    else if (value.isArray())
        for (const QJsonValue &item : value.toArray())
            collectStrings(item, out);
    else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it.key() != QLatin1String("error"))
                collectStrings(it.value(), out);
    }
}

void checkReply(const Scene &s, const QJsonObject &reply)
{
    if (!reply.value(QStringLiteral("ok")).isBool())
        __builtin_trap();
    QStringList strings;
    collectStrings(reply, strings);
    for (const QQuickItem *secret : s.secrets) {
        const QString text = secret->property("text").toString();
        if (text.size() < 8) // too short to tell apart from what any reply says
            continue;
        for (const QString &string : std::as_const(strings))
            if (string.contains(text))
                __builtin_trap();
    }
}

Scene *scene()
{
    static Scene *s = makeScene();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The QML engine keeps its objects in a heap of its own that
    // LeakSanitizer does not look into, so everything they hold would look
    // leaked; the unit tests' leak-checked build covers the inspector's code.
    __lsan_disable();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char arg0[] = "fuzz_uiautomation";
    static char *argv[] = {arg0, nullptr};
    new QGuiApplication(argc, argv);
    // Made here, and driven once, so that what Qt and fontconfig keep for the
    // whole run is not taken for a leak of the first input.
    Scene *s = scene();
    for (const char *line : {R"({"cmd":"find","id":"label"})", R"({"cmd":"click","id":"row"})",
                             R"({"cmd":"type","id":"password","text":"ab"})", R"({"cmd":"key","key":"F5"})",
                             R"({"cmd":"key","key":"Backspace"})", R"({"cmd":"property","id":"list","name":"font"})"})
        s->automation.handle(line);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Requests are short: longer inputs only repeat them and slow the run.
    if (size > 1024)
        return 0;
    Scene *s = scene();
    // Each input starts from the same scene.
    s->secrets[0]->setProperty("text", QStringLiteral("s3cret-Pa55w0rd"));
    s->secrets[1]->setProperty("text", QStringLiteral("an0ther-Secr3t"));
    s->root->findChild<QQuickItem *>(QStringLiteral("list"))->setProperty("contentY", 0);

    const QByteArray bytes = fuzzBytes(data, size);
    // A small line limit reaches the cut-off sooner; the bytes arrive in two
    // pieces, split where the first byte says.
    constexpr qsizetype maxLine = 512;
    UiAutomationSession session("fuzz-token", maxLine, [s](const QByteArray &line) {
        const QJsonObject reply = s->automation.handle(line);
        checkReply(*s, reply);
        return reply;
    });
    const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(uchar(bytes[0])) % bytes.size();
    QByteArray replies = session.receive(bytes.left(cut)).replies;
    const UiAutomationSession::Output rest = session.receive(bytes.mid(cut));
    replies += rest.replies;
    // One reply per line at most, each a JSON object.
    if (replies.count('\n') > bytes.count('\n'))
        __builtin_trap();
    for (const QByteArray &line : replies.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument reply = QJsonDocument::fromJson(line);
        if (!reply.isObject())
            __builtin_trap();
        checkReply(*s, reply.object());
    }
    return 0;
}
