// From the exchanges an operation made to its outcome and to what each front
// end shows of it: the window's failure line and the command line's JSON
// result and English text. A link answers every request from a script (an
// echo, an exception, silence, the port failing), so each row is one fault
// exactly where it hurts, without a pseudo-terminal.
#include "core/errors.h"
#include "modbus/modbus_rtu.h"
#include "device/xqt518nw_address.h"
#include "outcome_json.h"
#include "services/operations/motion_operations.h"
#include "services/operations/node_operations.h"
#include "services/operations/outcome_text.h"
#include "services/operations/param_operations.h"
#include "services/operations/program_operations.h"
#include "services/request_service.h"
#include "support/scripted_link.h"
#include "views/shared/outcome_report.h"

#include <QJsonDocument>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

namespace rtu = modbus_rtu;
using A = Xqt518Nw_Address;

namespace {

// The expected texts of the table spell this number out ("站点 2", "Station 2"), so it cannot be
// changed without them.
constexpr int node = 2;

// What the script does with a request.
enum class Reply { Echo, Refuse, Silent, LinkFails };

// The script of a row: the reply to each request by its index, or to each
// request for a register (first match), echo otherwise.
struct Script {
    // Looked up first, so an index wins over a register. Indices start at 0 and count reads as
    // well as writes.
    std::map<int, Reply> by_index;
    // The key is the address in bytes 2 and 3 of the request, the first register of a block. A
    // register further inside a longer write does not match.
    std::map<std::uint16_t, Reply> by_register;

    QByteArray operator()(int index, const QByteArray &request) const
    {
        Reply r = Reply::Echo;
        if (const auto it = by_index.find(index); it != by_index.end())
            r = it->second;
        else if (const auto at = by_register.find(rtu::u16_at(request, 2)); at != by_register.end())
            r = at->second;
        switch (r) {
        case Reply::Echo:
            // A read is answered with zeros (a status of a motor at rest).
            if (std::uint8_t(request.at(1)) == 3)
                return rtu::read_reply(std::uint8_t(request.at(0)), QByteArray(2 * rtu::u16_at(request, 4), '\0'));
            // The reply built from the request itself is what the operations count as a confirmed
            // write.
            return rtu::write_reply(request);
        case Reply::Refuse:
            // Code 4 is the one the expected texts show as "异常 04" and "exception 04"; the two
            // change together.
            return rtu::exception_reply(std::uint8_t(request.at(0)), std::uint8_t(request.at(1)), 4);
        case Reply::Silent:
            // An empty reply is how the link expresses silence; the rows expect it to come out as
            // no_reply.
            return {};
        case Reply::LinkFails:
            // The text given here comes back in brackets after "连接中断" and "link lost", so the rows
            // depend on its wording.
            throw PortError("Input/output error");
        }
        return {};
    }
};

struct Shown {
    QString window;     // the failure line the window shows, empty for a success
    bool window_success = false;
    QJsonObject json;   // zorvctl's result for the node
    QString english;    // zorvctl's text
};

// Three fields are set, hence "of 3" in the rows; fields left unset are not planned. The order of
// the assignments does not matter: the writes go GROUP_ID, MAX_PHASE_CURRENT, OPEN_LOOP_ENABLE,
// with the switch last.
ParamFile two_fields()
{
    ParamFile set;
    set.motor.group_id = 1;
    set.motor.enable_open_loop = 1;
    set.motor.max_current = 10;
    return set;
}

// Numbers run from 0 while the outcome texts count from 1: rows(60) holds 0 to 59 and is reported
// as rows 1–60. The initialiser is positional, so it follows the field order of OfflineCmd.
std::vector<OfflineCmd> rows(int n)
{
    std::vector<OfflineCmd> commands;
    for (int r = 0; r < n; ++r)
        commands.push_back(OfflineCmd{r, QStringLiteral("A"), {}, 0, {}, 100 + r});
    return commands;
}

using Op = std::function<NodeOutcome(RequestService &)>;

} // namespace

class TestOutcomeTable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void outcomes_data();
    void outcomes();
    void auto_run_box_follows_the_controller();

private:
    // Loaded once for all rows but installed only around a single call in outcomes(), so that
    // everything else there is compared in the Chinese source text.
    QTranslator english_;
};

void TestOutcomeTable::initTestCase()
{
    // The path is relative, so the test must be started from a folder that holds resources/. When
    // this check fails, Qt Test runs none of the test functions.
    QVERIFY(english_.load(QStringLiteral("resources/i18n/en_US.qm")));
}

void TestOutcomeTable::outcomes_data()
{
    // The values streamed into a row fill the columns in this order, and outcomes() fetches them
    // by these names. A new column needs a value in every row.
    QTest::addColumn<Op>("op");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("window");  // the window's line, "" for a success
    QTest::addColumn<QString>("json");    // fields of zorvctl's result that must hold
    QTest::addColumn<QString>("english"); // zorvctl's text

    // Nothing is read before the writes, so step n is request n - 1: a fault at index 1 is
    // reported as step 2.
    const Op apply = [](RequestService &s) { return ParamOperations(s).apply(node, 1, two_fields(), false); };
    const std::uint16_t open_loop = value(A::OPEN_LOOP_ENABLE);

    QTest::newRow("open-loop switch unanswered")
        << apply << Script{{}, {{open_loop, Reply::Silent}}}
        << "站点 2: 3 个参数中 2 个已确认, 第 3 步 (开环开关 OPEN_LOOP_ENABLE) 无应答; 控制器现在混合了新旧参数"
        << R"({"ok": false, "written": 2, "of": 3, "error": {"kind": "no_reply", "step": 3, "register": "OPEN_LOOP_ENABLE"}})"
        << "Station 2: 2 of 3 parameters confirmed, step 3 (the open-loop switch OPEN_LOOP_ENABLE) no reply; the controller now "
           "holds a mix of old and new parameters";
    QTest::newRow("open-loop switch refused")
        << apply << Script{{}, {{open_loop, Reply::Refuse}}}
        << "站点 2: 3 个参数中 2 个已确认, 第 3 步 (开环开关 OPEN_LOOP_ENABLE) 被拒绝: 异常 04 (从站设备故障); "
           "控制器现在混合了新旧参数"
        << R"({"ok": false, "written": 2, "of": 3, "error": {"kind": "exception", "exception": 4}})"
        << "Station 2: 2 of 3 parameters confirmed, step 3 (the open-loop switch OPEN_LOOP_ENABLE) refused: exception 04 "
           "(slave device failure); the controller now holds a mix of old and new parameters";
    // All three requests stay silent and the first failure is the one reported. With 0 confirmed
    // the controller still holds its old values, so the text must not end with the warning about
    // mixed parameters.
    QTest::newRow("nothing confirmed is no mix")
        << apply << Script{{{0, Reply::Silent}, {1, Reply::Silent}, {2, Reply::Silent}}, {}}
        << "站点 2: 3 个参数中没有一个被确认, 第 1 步 (GROUP_ID) 无应答"
        << R"({"ok": false, "written": 0, "of": 3, "error": {"kind": "no_reply", "step": 1, "register": "GROUP_ID"}})"
        << "Station 2: none of 3 parameters confirmed, step 1 (GROUP_ID) no reply";
    // Silence lets the later steps go out, a failed port does not. Requests 1 and 2 have no fault
    // in this script, yet written stays 0, while all 3 steps still count as planned.
    QTest::newRow("link lost before anything was sent")
        << apply << Script{{{0, Reply::LinkFails}}, {}}
        << "站点 2: 3 个参数中没有一个被确认, 第 1 步 (GROUP_ID) 连接中断 (Input/output error)"
        << R"({"ok": false, "written": 0, "of": 3, "error": {"kind": "link_lost", "step": 1, "register": "GROUP_ID"}})"
        << "Station 2: none of 3 parameters confirmed, step 1 (GROUP_ID) link lost (Input/output error)";
    QTest::newRow("link lost at a later step names it")
        << apply << Script{{{1, Reply::LinkFails}}, {}}
        << "站点 2: 3 个参数中 1 个已确认, 第 2 步 (MAX_PHASE_CURRENT) 连接中断 (Input/output error); 控制器现在混合了新旧参数"
        << R"({"ok": false, "written": 1, "of": 3, "error": {"kind": "link_lost", "step": 2, "register": "MAX_PHASE_CURRENT"}})"
        << "Station 2: 1 of 3 parameters confirmed, step 2 (MAX_PHASE_CURRENT) link lost (Input/output error); the controller "
           "now holds a mix of old and new parameters";

    const Op program = [](RequestService &s) { return ProgramOperations(s).write(node, rows(60)); };
    // The switch-off is counted apart from the rows, so written is 60 of 60 although ok is false.
    // The step must be present as null: a missing key reads as undefined, which does not equal
    // null.
    QTest::newRow("program rows confirmed, automatic run not switched off")
        << program << Script{{}, {{value(A::OFFLINE_AUTO_RUN), Reply::Refuse}}}
        << "站点 2: 第 1–60 行已确认; 自动运行未能关闭 (OFFLINE_AUTO_RUN 被拒绝: 异常 04 (从站设备故障))"
        << R"({"ok": false, "written": 60, "of": 60, "error": {"kind": "exception", "step": null, "register": "OFFLINE_AUTO_RUN"}})"
        << "Station 2: rows 1–60 confirmed; the automatic run could not be switched off (OFFLINE_AUTO_RUN refused: exception 04 "
           "(slave device failure))";

    // The speed must not be 0, or the start is held back before any request and the script's
    // indices never come up.
    const Op start = [](RequestService &s) {
        NormalModeParam p;
        p.accel_coef = 1;
        p.decel_coef = 1;
        p.max_speed = 1000;
        return MotionOperations(s).start(node, MotionOperations::Mode::Velocity, p, {});
    };
    // The status reads of the start check come first (requests 0 and 1).
    QTest::newRow("start: first step refused, start command echoed")
        << start << Script{{{2, Reply::Refuse}}, {}}
        << "站点 2: 5 步中 4 步已确认, 第 1 步 (WORK_MODE) 被拒绝: 异常 04 (从站设备故障); 启动命令已确认: 电机可能正在运动"
        << R"({"ok": false, "written": 4, "of": 5, "started": true, "error": {"kind": "exception", "step": 1}})"
        << "Station 2: 4 of 5 steps confirmed, step 1 (WORK_MODE) refused: exception 04 (slave device failure); the start "
           "command was acknowledged: the motor may be moving";

    const Op trial = [](RequestService &s) { return ProgramOperations(s).trial_run(node, 7); };
    // Request 0 sets the pointer and request 1 runs the row. Only the first is refused, so started
    // is true although ok is false.
    QTest::newRow("trial run: pointer refused, run echoed")
        << trial << Script{{{0, Reply::Refuse}}, {}}
        << "站点 2: 2 步中 1 步已确认, 第 1 步 (OFFLINE_CMD_POINTER) 被拒绝: 异常 04 (从站设备故障); "
           "运行命令已确认: 控制器运行了指针当时所指的那一行"
        << R"({"ok": false, "written": 1, "of": 2, "started": true, "error": {"kind": "exception", "step": 1}})"
        << "Station 2: 1 of 2 steps confirmed, step 1 (OFFLINE_CMD_POINTER) refused: exception 04 (slave device failure); the "
           "run command was acknowledged: the controller ran the row the pointer held";

    // Every second reply dropped: the id write's echo is lost, the save at
    // the old id goes unanswered as expected, the save at the new id is echoed.
    const Op id_change = [](RequestService &s) { return NodeOperations(s).change_id(node, 9); };
    // Three requests make two steps, because the save is sent to both ids. Index 2 is not in the
    // script and is echoed by node 9, which gives written 1 of 2, while the reported failure
    // remains step 1.
    QTest::newRow("id change unconfirmed, save at the new id echoed")
        << id_change << Script{{{0, Reply::Silent}, {1, Reply::Silent}}, {}}
        << "站点 2: 节点ID的修改未被确认, 但节点 9 确认了保存: 控制器现在以 9 应答"
        << R"({"ok": false, "written": 1, "of": 2, "answers_at": 9, "error": {"kind": "no_reply", "step": 1}})"
        << "Station 2: the id change was not confirmed, but node 9 confirmed the save: the controller now answers at 9";

    QTest::newRow("all acknowledged")
        << apply << Script{} << ""
        << R"({"ok": true, "written": 3, "of": 3})"
        << "";
}

void TestOutcomeTable::outcomes()
{
    QFETCH(Op, op);
    QFETCH(Script, script);
    QFETCH(QString, window);
    QFETCH(QString, json);
    QFETCH(QString, english);

    // Service and link are new for each row, so the indices of a script start again at 0.
    RequestService service(nullptr);
    QString failed;
    QString succeeded;
    const OutcomeReport window_report({nullptr, [&](const QString &m) { failed = m; },
                                       [&](const QString &m) { succeeded = m; }, [&service] { return service.link_lost(); }});
    auto link = std::make_shared<ScriptedLink>();
    link->answer = script;
    service.connect_link(link, QStringLiteral("script"));

    // An exception from the link must come back as an outcome; if it escaped the operation, the
    // link-lost rows could not be compared.
    const NodeOutcome o = op(service);
    // The window: the failure line, or the success text.
    window_report.report(o, QStringLiteral("done"));
    QCOMPARE(failed, window);
    // Checking both strings shows that the report used one callback and left the other alone.
    QCOMPARE(succeeded, window.isEmpty() ? QStringLiteral("done") : QString());

    // zorvctl: its result's fields and its English line.
    const QJsonObject result = outcome_object(o);
    const QJsonObject want = QJsonDocument::fromJson(json.toUtf8()).object();
    // Mistyped JSON parses to an empty object, and the loop below would then pass without
    // comparing anything.
    QVERIFY2(!want.isEmpty(), qPrintable(json));
    for (auto it = want.constBegin(); it != want.constEnd(); ++it) {
        if (it->isObject()) {
            // Only the fields the row names are compared. If the result has no such object, this
            // one is empty and each named field fails.
            const QJsonObject got = result.value(it.key()).toObject();
            const QJsonObject fields = it->toObject();
            for (auto f = fields.constBegin(); f != fields.constEnd(); ++f)
                QVERIFY2(got.value(f.key()) == f.value(),
                         qPrintable(it.key() + u'.' + f.key() + u' ' + QJsonDocument(result).toJson()));
        } else {
            QVERIFY2(result.value(it.key()) == *it, qPrintable(it.key() + u' ' + QJsonDocument(result).toJson()));
        }
    }
    QCOMPARE(outcome_exit_code(o) == 0, window.isEmpty());
    // Installed only now, after the window's line and the JSON result were made in Chinese.
    QCoreApplication::installTranslator(&english_);
    const QString text = o.ok() ? QString() : OutcomeText::describe(o);
    // Removed before the comparison, because a failing QCOMPARE returns at once and would leave
    // the translator installed for the next rows.
    QCoreApplication::removeTranslator(&english_);
    QCOMPARE(text, english);
    // The JSON message has to be the window's line word for word.
    if (!o.ok())
        QCOMPARE(result.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(), window);
}

void TestOutcomeTable::auto_run_box_follows_the_controller()
{
    // The window unticks its automatic-run box on row 0, which is told only
    // when the controller took the switch-off.
    for (const bool refused : {false, true}) {
        RequestService service(nullptr);
        auto link = std::make_shared<ScriptedLink>();
        link->answer = Script{{}, {{value(A::OFFLINE_AUTO_RUN), refused ? Reply::Refuse : Reply::Echo}}};
        service.connect_link(link, QStringLiteral("script"));
        QList<int> told;
        ProgramOperations(service).write(node, rows(3), [&](int r) { told << r; });
        // Taken, the switch-off is told as 0 ahead of the row counts 1, 2, 3. Refused, only the 0
        // is absent: the rows are still written and told.
        const QList<int> expected = refused ? QList<int>{1, 2, 3} : QList<int>{0, 1, 2, 3};
        QCOMPARE(told, expected);
    }
}

// No widgets are created, so a QCoreApplication is enough; it is also what the translator is
// installed on.
QTEST_GUILESS_MAIN(TestOutcomeTable)
#include "test_outcome_table.moc"
