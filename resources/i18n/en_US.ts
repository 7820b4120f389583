<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AboutBox</name>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>ZORVmodbus %1
XQT518NW 步进电机控制器的调试工具（Modbus RTU）

界面语言：%2
错误日志：%3
设置文件：%4</source>
        <translation>ZORVmodbus %1
Bench tool for XQT518NW stepper-motor controllers (Modbus RTU)

Interface language: %2
Error log: %3
Settings file: %4</translation>
    </message>
    <message>
        <source>关于 ZORVmodbus</source>
        <translation>About ZORVmodbus</translation>
    </message>
</context>
<context>
    <name>AddressDialog</name>
    <message>
        <source>正在停止…</source>
        <translation>Stopping…</translation>
    </message>
    <message numerus="yes">
        <source>%1 (%n 台已分配)</source>
        <translation>
            <numerusform>%1 (%n unit addressed)</numerusform>
            <numerusform>%1 (%n units addressed)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>完成: %n 台已分配</source>
        <translation>
            <numerusform>Done: %n unit addressed</numerusform>
            <numerusform>Done: %n units addressed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已停止: %n 台已分配</source>
        <translation>
            <numerusform>Stopped: %n unit addressed</numerusform>
            <numerusform>Stopped: %n units addressed</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 现在应答于站号 %2 (%3 波特), 已记入 %4</source>
        <translation>%1 now answers at id %2 (%3 baud), recorded in %4</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>分配地址: 出厂站号 %1, 站号 %2-%3, 记录 %4</source>
        <translation>Assigning addresses: factory id %1, ids %2-%3, record %4</translation>
    </message>
    <message>
        <source>开始…</source>
        <translation>Starting…</translation>
    </message>
    <message>
        <source>没有开始: %1</source>
        <translation>Not started: %1</translation>
    </message>
    <message>
        <source>请先以出厂波特率连接串口</source>
        <translation>Connect at the factory baud rate first</translation>
    </message>
    <message>
        <source>调试记录</source>
        <translation>Commissioning record</translation>
    </message>
    <message>
        <source>下一个站号: %1 (范围 %2-%3)</source>
        <translation>Next id: %1 (range %2-%3)</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <source>软件版本</source>
        <translation>Software</translation>
    </message>
    <message>
        <source>硬件版本</source>
        <translation>Hardware</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>站号</source>
        <translation>Id</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>尚未开始</source>
        <translation>Not started</translation>
    </message>
    <message>
        <source>一次只接一台新控制器; 已分配的可以留在总线上。每台: 在出厂站号上找到它, 取范围内下一个无应答的站号, 修改站号 (和波特率) 并保存, 在新站号上读回身份, 写入记录; 然后等待下一台。</source>
        <translation>Connect one new controller at a time; those already addressed may stay on the bus. Each one is found at the factory id, given the next id of the range at which nothing answers, its id (and baud rate) changed and saved, its identity read back at the new id and recorded; then the next one is waited for.</translation>
    </message>
    <message>
        <source>只分配一台</source>
        <translation>One unit only</translation>
    </message>
    <message>
        <source>调试记录:</source>
        <translation>Commissioning record:</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>分配站号:</source>
        <translation>Ids to give:</translation>
    </message>
    <message>
        <source>到</source>
        <translation>to</translation>
    </message>
    <message>
        <source>新波特率:</source>
        <translation>New baud rate:</translation>
    </message>
    <message>
        <source>保持不变</source>
        <translation>Keep</translation>
    </message>
    <message>
        <source>出厂波特率:</source>
        <translation>Factory baud rate:</translation>
    </message>
    <message>
        <source>%1 波特 (当前连接)</source>
        <translation>%1 baud (the connection&apos;s)</translation>
    </message>
    <message>
        <source>出厂站号:</source>
        <translation>Factory id:</translation>
    </message>
    <message>
        <source>新控制器</source>
        <translation>New controllers</translation>
    </message>
    <message>
        <source>分配地址</source>
        <translation>Assign addresses</translation>
    </message>
    <message>
        <source>调试记录 (*.csv)</source>
        <translation>Commissioning record (*.csv)</translation>
    </message>
</context>
<context>
    <name>AddressingJob</name>
    <message>
        <source>站号 %1 的控制器没有完成: %2</source>
        <translation>The controller at id %1 is not done: %2</translation>
    </message>
    <message>
        <source>记录没有保存: %1</source>
        <translation>Record not saved: %1</translation>
    </message>
    <message>
        <source>站号 %1 上没有应答: 更改已确认, 但控制器在新站号上不可达</source>
        <translation>No answer at id %1: the change was acknowledged, but the controller cannot be reached at its new id</translation>
    </message>
    <message>
        <source>正在把站号 %1 改为 %2…</source>
        <translation>Changing id %1 to %2…</translation>
    </message>
    <message>
        <source>站号 %1-%2 中已没有空闲的站号; 这台控制器没有写入任何内容</source>
        <translation>No free id left in %1-%2; nothing was written to this controller</translation>
    </message>
    <message>
        <source>站号 %1 已有站点应答, 跳过</source>
        <translation>Id %1: a station answers there, skipped</translation>
    </message>
    <message>
        <source>等待站号 %1 (%2 波特) 上的新控制器…</source>
        <translation>Waiting for a new controller at id %1 (%2 baud)…</translation>
    </message>
    <message>
        <source>; 没有写入任何内容</source>
        <translation>; nothing was written</translation>
    </message>
    <message>
        <source>站号 %1 有不止一个控制器应答: 请一次只连接一个</source>
        <translation>more than one controller answers at id %1: connect one at a time</translation>
    </message>
</context>
<context>
    <name>AddressingOptions</name>
    <message>
        <source>轮询间隔 %1 ms 无效: 应在 50 到 60000 ms 之间</source>
        <translation>Poll interval %1 ms is not valid: it must be 50 to 60000 ms</translation>
    </message>
    <message>
        <source>远程总线 (%1) 的波特率由设备服务器决定: 分配地址时不能修改波特率</source>
        <translation>The device server sets the baud rate of the remote bus (%1): addressing cannot change the baud rate</translation>
    </message>
    <message>
        <source>波特率 %1 不可选</source>
        <translation>Baud rate %1 is not selectable</translation>
    </message>
    <message>
        <source>站号范围 %1-%2 中只有出厂站号</source>
        <translation>Id range %1-%2 holds only the factory id</translation>
    </message>
    <message>
        <source>站号范围 %1-%2 无效: 应在 1 到 247 之间</source>
        <translation>Id range %1-%2 is not valid: it must lie within 1 to 247</translation>
    </message>
    <message>
        <source>出厂站号 %1 无效: 应在 1 到 247 之间</source>
        <translation>Factory id %1 is not valid: it must be 1 to 247</translation>
    </message>
</context>
<context>
    <name>BusMonitor</name>
    <message>
        <source>无法写入 %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>已在监听 %1</source>
        <translation>Already listening on %1</translation>
    </message>
    <message>
        <source>无效的远程总线地址: %1</source>
        <translation>Invalid remote bus address: %1</translation>
    </message>
    <message>
        <source>无法连接 %1: %2</source>
        <translation>Cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>远程总线连接已断开</source>
        <translation>The remote bus connection was closed</translation>
    </message>
    <message>
        <source>串口读取失败: %1</source>
        <translation>Reading the serial port failed: %1</translation>
    </message>
</context>
<context>
    <name>BusMonitorWindow</name>
    <message>
        <source>总线监听</source>
        <translation>Bus monitor</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>校验位</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>应答超时</source>
        <translation>Reply time-out</translation>
    </message>
    <message>
        <source>开始监听(&amp;S)</source>
        <translation>&amp;Start listening</translation>
    </message>
    <message>
        <source>停止(&amp;T)</source>
        <translation>S&amp;top</translation>
    </message>
    <message>
        <source>CSV 文件…</source>
        <translation>CSV file…</translation>
    </message>
    <message>
        <source>pcap 文件…</source>
        <translation>pcap file…</translation>
    </message>
    <message>
        <source>不导出</source>
        <translation>No export</translation>
    </message>
    <message>
        <source>名称或地址</source>
        <translation>Name or address</translation>
    </message>
    <message>
        <source>跟随最新</source>
        <translation>Follow newest</translation>
    </message>
    <message>
        <source>节点</source>
        <translation>Node</translation>
    </message>
    <message>
        <source>寄存器</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>事务</source>
        <translation>Transactions</translation>
    </message>
    <message>
        <source>节点统计</source>
        <translation>Per node</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>读/写</source>
        <translation>Read/written</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>最近值</source>
        <translation>Last values</translation>
    </message>
    <message>
        <source>开始监听时写入: %1</source>
        <translation>Written from the start of listening: %1</translation>
    </message>
    <message>
        <source>事务导出为 CSV</source>
        <translation>Export transactions as CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>原始帧导出为 pcap</source>
        <translation>Export raw frames as pcap</translation>
    </message>
    <message>
        <source>pcap 文件 (*.pcap)</source>
        <translation>pcap files (*.pcap)</translation>
    </message>
    <message>
        <source>请先选择端口</source>
        <translation>Choose a port first</translation>
    </message>
    <message>
        <source>无法监听 %1: %2</source>
        <translation>Cannot listen on %1: %2</translation>
    </message>
    <message>
        <source>正在监听 %1 (不发送任何字节)</source>
        <translation>Listening on %1 (sending nothing)</translation>
    </message>
    <message>
        <source>未监听</source>
        <translation>Not listening</translation>
    </message>
    <message>
        <source>导出失败: %1</source>
        <translation>Export failed: %1</translation>
    </message>
    <message>
        <source>写</source>
        <translation>written</translation>
    </message>
    <message>
        <source>读</source>
        <translation>read</translation>
    </message>
    <message>
        <source>监听的端口 (第二个适配器或设备服务器 tcp://主机:端口); 主站的端口列在最后</source>
        <translation>The port to listen on (a second adapter, or a device server as tcp://HOST:PORT); the master&apos;s port is listed last</translation>
    </message>
    <message>
        <source>请求结束后, 应答的第一个字节在此时间内开始才算应答</source>
        <translation>A reply counts when its first byte begins within this time after the request ends</translation>
    </message>
    <message>
        <source>回显窗口</source>
        <translation>Echo window</translation>
    </message>
    <message>
        <source>功能码 5 和 6 的回显在此时间内开始; 更晚的相同帧是主站重发</source>
        <translation>The echo of function 5 or 6 begins within this time; the same frame later is the master asking again</translation>
    </message>
    <message>
        <source>适配器延迟</source>
        <translation>Adapter latency</translation>
    </message>
    <message>
        <source>适配器交付字节的最大延迟 (USB 适配器的延迟计时器); 不完整的帧保留其传输时间加上此时间</source>
        <translation>How late the adapter may hand bytes over (a USB adapter&apos;s latency timer); a partial frame is kept for its time on the line plus this</translation>
    </message>
    <message>
        <source>无法监听 %1: 本程序的主站连接正占用该端口. 监听需要另一个端口 (例如第二个 RS-485 适配器).</source>
        <translation>Cannot listen on %1: this program&apos;s master connection holds the port. Listening needs a port of its own (a second RS-485 adapter, say).</translation>
    </message>
    <message>
        <source>无法监听 %1: 端口被 %2 占用 (进程 %3, 锁文件 %4)</source>
        <translation>Cannot listen on %1: in use by %2 (process %3, lock file %4)</translation>
    </message>
    <message>
        <source>无法监听 %1: 端口被另一程序占用 (进程 %2, 锁文件 %3)</source>
        <translation>Cannot listen on %1: in use by another program (process %2, lock file %3)</translation>
    </message>
    <message>
        <source>无法监听 %1: 端口被另一程序占用</source>
        <translation>Cannot listen on %1: in use by another program</translation>
    </message>
    <message>
        <source>事务 %1, 字节 %2, 帧 %3, CRC 错误帧 %4, 噪声字节 %5, 表中保留最近 %6 条</source>
        <translation>%1 transactions, %2 bytes, %3 frames, %4 frames with a CRC error, %5 noise bytes, the table keeps the latest %6</translation>
    </message>
    <message>
        <source>广播</source>
        <translation>Broadcast</translation>
    </message>
</context>
<context>
    <name>BusPanel</name>
    <message>
        <source>节点</source>
        <translation>Node</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Requests</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>Good</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>CRC 错误</source>
        <translation>CRC errors</translation>
    </message>
    <message>
        <source>错误应答</source>
        <translation>Wrong</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Exceptions</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retries</translation>
    </message>
    <message>
        <source>最近 ms</source>
        <translation>Last ms</translation>
    </message>
    <message>
        <source>平均 ms</source>
        <translation>Mean ms</translation>
    </message>
    <message>
        <source>P95 ms</source>
        <translation>P95 ms</translation>
    </message>
    <message>
        <source>最大 ms</source>
        <translation>Max ms</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>导出 CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>导出总线统计</source>
        <translation>Export bus statistics</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>导出失败</source>
        <translation>Export failed</translation>
    </message>
    <message>
        <source>无法写入 %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
</context>
<context>
    <name>BusTransaction</name>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Exception</translation>
    </message>
    <message>
        <source>CRC 错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>应答不符</source>
        <translation>Reply does not match</translation>
    </message>
    <message>
        <source>广播</source>
        <translation>Broadcast</translation>
    </message>
    <message>
        <source>无请求的帧</source>
        <translation>Frame without request</translation>
    </message>
</context>
<context>
    <name>CellWidgetTableAccessible</name>
    <message>
        <source>第 %1 行</source>
        <translation>Row %1</translation>
    </message>
</context>
<context>
    <name>CommandSetFile</name>
    <message>
        <source>文件头不匹配，可能不是有效的cmds文件。</source>
        <translation>The file header does not match; this may not be a valid cmds file.</translation>
    </message>
</context>
<context>
    <name>CommissionLog</name>
    <message>
        <source>%1 不是调试记录文件 (第一行应为 %2), 不会写入</source>
        <translation>%1 is not a commissioning record (its first line should be %2); it is not written to</translation>
    </message>
    <message>
        <source>无法读取 %1: %2</source>
        <translation>Cannot read %1: %2</translation>
    </message>
    <message>
        <source>文件夹 %1 不存在</source>
        <translation>The folder %1 does not exist</translation>
    </message>
    <message>
        <source>%1 不是文件</source>
        <translation>%1 is not a file</translation>
    </message>
    <message>
        <source>没有选择记录文件</source>
        <translation>No record file chosen</translation>
    </message>
</context>
<context>
    <name>ConnectionStatus</name>
    <message>
        <source>%1 波特</source>
        <translation>%1 baud</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>连接已丢失</source>
        <translation>Lost</translation>
    </message>
    <message numerus="yes">
        <source>%n 个站点</source>
        <translation>
            <numerusform>%n station</numerusform>
            <numerusform>%n stations</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>(%n 个离线)</source>
        <translation>
            <numerusform>(%n offline)</numerusform>
            <numerusform>(%n offline)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DecimalText</name>
    <message>
        <source>%1: &quot;%2&quot; 不是十进制整数</source>
        <translation>%1: &quot;%2&quot; is not a decimal integer</translation>
    </message>
</context>
<context>
    <name>ErrorHistoryDialog</name>
    <message>
        <source>最近的错误</source>
        <translation>Last errors</translation>
    </message>
    <message>
        <source>没有错误</source>
        <translation>No errors</translation>
    </message>
</context>
<context>
    <name>Exchange</name>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>slave device failure</translation>
    </message>
    <message>
        <source>已确认, 处理中</source>
        <translation>acknowledge, in progress</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>slave device busy</translation>
    </message>
    <message>
        <source>存储奇偶校验错误</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <source>网关目标设备无响应</source>
        <translation>gateway target device failed to respond</translation>
    </message>
    <message>
        <source>未知异常</source>
        <translation>unknown exception</translation>
    </message>
</context>
<context>
    <name>FindControllerDialog</name>
    <message numerus="yes">
        <source>; 串口不接受 %n 种设置, 未试 (详见提示)</source>
        <translation>
            <numerusform>; the port refused %n setting, not tried (see its tooltip)</numerusform>
            <numerusform>; the port refused %n settings, not tried (see its tooltip)</numerusform>
        </translation>
    </message>
    <message>
        <source>用时 %1</source>
        <translation>Took %1</translation>
    </message>
    <message>
        <source>正在停止 (当前探测完成后)…</source>
        <translation>Stopping (after the probe under way)…</translation>
    </message>
    <message>
        <source>查找中断: %1</source>
        <translation>Search broken off: %1</translation>
    </message>
    <message>
        <source>没有找到控制器</source>
        <translation>No controller found</translation>
    </message>
    <message>
        <source>; 串口不接受、未试的设置: %1</source>
        <translation>; settings the port refused, not tried: %1</translation>
    </message>
    <message>
        <source>, 没有控制器应答</source>
        <translation>, no controller answered</translation>
    </message>
    <message>
        <source>查找结束: 试过 %1 个探测</source>
        <translation>Search over: %1 probes</translation>
    </message>
    <message>
        <source>已停止: 试过 %1 个探测</source>
        <translation>Stopped after %1 probes</translation>
    </message>
    <message>
        <source>已用 %1, 剩余最多约 %2</source>
        <translation>%1 elapsed, at most about %2 left</translation>
    </message>
    <message>
        <source>正在尝试: %1, 站号 %2</source>
        <translation>Trying %1, id %2</translation>
    </message>
    <message>
        <source>查找控制器: %1 上的 %2 种波特率, 校验 %3, 站号 %4-%5</source>
        <translation>Finding a controller: %2 baud rates on %1, parity %3, ids %4-%5</translation>
    </message>
    <message>
        <source>没有开始查找: %1</source>
        <translation>Not started: %1</translation>
    </message>
    <message>
        <source>总线已连接: 查找要逐个设置打开串口, 请先断开</source>
        <translation>The bus is connected: the search opens the port setting by setting; disconnect first</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>用找到的波特率和校验连接, 并扫描站点</source>
        <translation>Connect at the baud rate and parity found, and scan the stations</translation>
    </message>
    <message>
        <source>以此设置连接</source>
        <translation>Connect with these settings</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>开始查找</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>尚未开始</source>
        <translation>Not started</translation>
    </message>
    <message>
        <source>先在每种设置下试站号 1 和上次扫描找到的站号 (%1), 再逐个设置试其他站号; 每个站号只等一次, 等待时间按波特率计算。</source>
        <translation>Id 1 and the ids the last scan found (%1) are tried at every setting first, then the other ids setting by setting; each id is waited for once, as long as its baud rate needs.</translation>
    </message>
    <message>
        <source>先在每种设置下试站号 1, 再逐个设置试其他站号; 每个站号只等一次, 等待时间按波特率计算。</source>
        <translation>Id 1 is tried at every setting first, then the other ids setting by setting; each id is waited for once, as long as its baud rate needs.</translation>
    </message>
    <message>
        <source>找到后继续, 查找全部</source>
        <translation>Go on after one is found: find all</translation>
    </message>
    <message>
        <source>应答间隔:</source>
        <translation>Turnaround:</translation>
    </message>
    <message>
        <source>控制器收到请求后开始应答前的时间; 每个探测等待请求和应答在该波特率下的传输时间再加上它</source>
        <translation>The time a controller takes before it answers a request; each probe waits for the request&apos;s and the reply&apos;s time on the line at that baud rate plus this</translation>
    </message>
    <message>
        <source>站号:</source>
        <translation>Ids:</translation>
    </message>
    <message>
        <source>到</source>
        <translation>to</translation>
    </message>
    <message>
        <source>校验:</source>
        <translation>Parity:</translation>
    </message>
    <message>
        <source>波特率:</source>
        <translation>Baud rates:</translation>
    </message>
    <message>
        <source>串口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>查找范围</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>查找控制器</source>
        <translation>Find controller</translation>
    </message>
</context>
<context>
    <name>FindOperation</name>
    <message>
        <source>, 校验 %1</source>
        <translation>, parity %1</translation>
    </message>
    <message>
        <source>%1 在站号 %2 应答, %3 波特</source>
        <translation>%1 answers at id %2, %3 baud</translation>
    </message>
    <message>
        <source>一个控制器</source>
        <translation>A controller</translation>
    </message>
    <message>
        <source>远程总线 (%1) 的波特率和校验由设备服务器决定: 查找控制器需要本机串口</source>
        <translation>The device server sets the baud rate and parity of the remote bus (%1): finding a controller needs a serial port of this machine</translation>
    </message>
    <message>
        <source>请先选择串口</source>
        <translation>Choose a serial port first</translation>
    </message>
</context>
<context>
    <name>FindOptions</name>
    <message>
        <source>应答间隔 %1 ms 无效: 应在 %2 到 %3 ms 之间</source>
        <translation>Turnaround %1 ms is not valid: it must be %2 to %3 ms</translation>
    </message>
    <message>
        <source>站号范围 %1-%2 无效: 应在 1 到 247 之间</source>
        <translation>Id range %1-%2 is not valid: it must lie within 1 to 247</translation>
    </message>
    <message>
        <source>校验位 %1 重复</source>
        <translation>Parity %1 is given twice</translation>
    </message>
    <message>
        <source>校验位只能是 N、E、O, 而不是 %1</source>
        <translation>Parity must be N, E or O, not %1</translation>
    </message>
    <message>
        <source>没有要尝试的校验位</source>
        <translation>No parity to try</translation>
    </message>
    <message>
        <source>波特率 %1 重复</source>
        <translation>Baud rate %1 is given twice</translation>
    </message>
    <message>
        <source>波特率 %1 不可选</source>
        <translation>Baud rate %1 is not selectable</translation>
    </message>
    <message>
        <source>没有要尝试的波特率</source>
        <translation>No baud rate to try</translation>
    </message>
</context>
<context>
    <name>FrameDecoder</name>
    <message>
        <source>长度不符</source>
        <translation>length does not fit</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>exception</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>no reply</translation>
    </message>
    <message>
        <source>帧过短</source>
        <translation>frame too short</translation>
    </message>
    <message>
        <source>CRC 错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>type</translation>
    </message>
    <message>
        <source>读线圈</source>
        <translation>read coils</translation>
    </message>
    <message>
        <source>读离散输入</source>
        <translation>read discrete inputs</translation>
    </message>
    <message>
        <source>读保持寄存器</source>
        <translation>read holding registers</translation>
    </message>
    <message>
        <source>读输入寄存器</source>
        <translation>read input registers</translation>
    </message>
    <message>
        <source>写单个线圈</source>
        <translation>write single coil</translation>
    </message>
    <message>
        <source>写单个寄存器</source>
        <translation>write single register</translation>
    </message>
    <message>
        <source>写多个线圈</source>
        <translation>write multiple coils</translation>
    </message>
    <message>
        <source>写多个寄存器</source>
        <translation>write multiple registers</translation>
    </message>
    <message>
        <source>读写多个寄存器</source>
        <translation>read/write multiple registers</translation>
    </message>
</context>
<context>
    <name>FrameValues</name>
    <message>
        <source>输入寄存器</source>
        <translation>input register</translation>
    </message>
    <message>
        <source>线圈</source>
        <translation>coil</translation>
    </message>
    <message>
        <source>离散输入</source>
        <translation>discrete input</translation>
    </message>
    <message>
        <source>高字</source>
        <translation>high word</translation>
    </message>
    <message>
        <source>低字</source>
        <translation>low word</translation>
    </message>
    <message>
        <source>字 %1/%2</source>
        <translation>word %1/%2</translation>
    </message>
    <message>
        <source>写</source>
        <translation>write</translation>
    </message>
    <message>
        <source>读</source>
        <translation>read</translation>
    </message>
</context>
<context>
    <name>LinkStats</name>
    <message>
        <source>应答 %1/%2, 无应答 %3, CRC错误 %4, 错误应答 %5, 异常 %6, 重试 %7; 平均 %8 ms, P95 %9 ms</source>
        <translation>Answered %1/%2, no reply %3, CRC errors %4, wrong replies %5, exceptions %6, retries %7; mean %8 ms, p95 %9 ms</translation>
    </message>
</context>
<context>
    <name>LogView</name>
    <message>
        <source>日志已保存到 %1</source>
        <translation>Log saved to %1</translation>
    </message>
    <message>
        <source>保存日志…</source>
        <translation>Save log…</translation>
    </message>
    <message>
        <source>全部复制</source>
        <translation>Copy all</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>解码</source>
        <translation>Decode</translation>
    </message>
    <message>
        <source>记录到文件…</source>
        <translation>Record to file…</translation>
    </message>
    <message>
        <source>过滤日志…</source>
        <translation>Filter the log…</translation>
    </message>
    <message>
        <source>保存日志</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;所有文件 (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>无法写入 {file}: {error}</source>
        <translation>Cannot write {file}: {error}</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Record to file</translation>
    </message>
    <message>
        <source>无法打开 {file}: {error}</source>
        <translation>Cannot open {file}: {error}</translation>
    </message>
    <message>
        <source>日志记录已停止: {error}</source>
        <translation>Recording of the log stopped: {error}</translation>
    </message>
    <message>
        <source>记录到 {file}</source>
        <translation>Recording to {file}</translation>
    </message>
    <message>
        <source>日志</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>隐藏轮询帧</source>
        <translation>Hide polling frames</translation>
    </message>
    <message>
        <source>隐藏存活检查、状态监控、曲线和寄存器监视自动发出的帧</source>
        <translation>Hide the frames sent by the liveness check, the status monitor, the plot and the register watch</translation>
    </message>
</context>
<context>
    <name>MainWindowApp</name>
    <message>
        <source>请先以新控制器的出厂波特率连接串口, 再分配地址。</source>
        <translation>Connect at the new controllers&apos; factory baud rate first, then assign addresses.</translation>
    </message>
    <message>
        <source>分配地址…</source>
        <translation>Assign addresses…</translation>
    </message>
    <message>
        <source>查找控制器…</source>
        <translation>Find controller…</translation>
    </message>
    <message>
        <source>链路统计</source>
        <translation>Link statistics</translation>
    </message>
    <message>
        <source>站点 %1 现在应答于节点ID %2; 在列表中选择它以继续</source>
        <translation>Station %1 now answers at node ID %2; choose it in the list to go on</translation>
    </message>
    <message>
        <source>站点 %1 已离开列表 (不再应答或已改ID); 请选择一个站点</source>
        <translation>Station %1 has left the list (it stopped answering or its id changed); select a station</translation>
    </message>
    <message numerus="yes">
        <source>发现 %n 个站点.</source>
        <translation>
            <numerusform>Found %n station.</numerusform>
            <numerusform>Found %n stations.</numerusform>
        </translation>
    </message>
    <message>
        <source>完整扫描</source>
        <translation>Full scan</translation>
    </message>
    <message>
        <source>扫描全部地址, 查找已知站点以外的站点</source>
        <translation>Scan every address for stations besides the known ones</translation>
    </message>
    <message>
        <source>最近的错误…</source>
        <translation>Show last errors…</translation>
    </message>
    <message>
        <source>串口适配器 %1 已断开, 请检查连接后重新连接</source>
        <translation>The serial adapter %1 is gone; check it and connect again</translation>
    </message>
    <message numerus="yes">
        <source>已恢复 %n 个已知站点</source>
        <translation>
            <numerusform>%n known station is back</numerusform>
            <numerusform>%n known stations are back</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已恢复 %n 个已知站点; 点击“完整扫描”查找其他站点</source>
        <translation>
            <numerusform>%n known station is back; “Full scan” looks for others</numerusform>
            <numerusform>%n known stations are back; “Full scan” looks for others</numerusform>
        </translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>退出(&amp;Q)</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>扫描选项…</source>
        <translation>Scan options…</translation>
    </message>
    <message>
        <source>总线</source>
        <translation>Bus</translation>
    </message>
    <message>
        <source>已扫描 %1/%2, 发现 %3, 已用 %4 s, 剩余约 %5 s</source>
        <translation>Done %1/%2, found %3, %4 s elapsed, about %5 s left</translation>
    </message>
    <message>
        <source>网络端口 (tcp://主机:端口): 波特率、校验、数据位和停止位由设备服务器设定, 此处不用. 远程总线应答较慢, 扫描时可在“扫描选项…”中加大应答超时.</source>
        <translation>Network port (tcp://HOST:PORT): baud rate, parity, data bits and stop bits are set on the device server and not used here. A remote bus answers more slowly: for a scan, a larger reply time-out can be set in “Scan options…”.</translation>
    </message>
    <message>
        <source>节点配置</source>
        <translation>Node configuration</translation>
    </message>
    <message>
        <source>马达运动控制</source>
        <translation>Motor motion control</translation>
    </message>
    <message>
        <source>端口测试</source>
        <translation>Port test</translation>
    </message>
    <message>
        <source>离线编程</source>
        <translation>Offline programming</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial port settings</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>串口已连接。</source>
        <translation>The serial port is already connected.</translation>
    </message>
    <message>
        <source>串口:</source>
        <translation>Serial port:</translation>
    </message>
    <message>
        <source>波特率:</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>校验:</source>
        <translation>Parity:</translation>
    </message>
    <message>
        <source>数据位:</source>
        <translation>Data bits:</translation>
    </message>
    <message>
        <source>停止位:</source>
        <translation>Stop bits:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>请先在串口设置中选择串口</source>
        <translation>Choose a serial port in the serial port settings first</translation>
    </message>
    <message>
        <source>串口已连接</source>
        <translation>Serial port connected</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>Serial port disconnected</translation>
    </message>
    <message>
        <source>请先连接串口.</source>
        <translation>Please connect the serial port first.</translation>
    </message>
    <message>
        <source>扫描已停止.</source>
        <translation>Scan stopped.</translation>
    </message>
    <message>
        <source>正在扫描站点 {index}</source>
        <translation>Scanning station {index}</translation>
    </message>
    <message>
        <source>正在扫描站点 {index}...</source>
        <translation>Scanning station {index}...</translation>
    </message>
    <message>
        <source>用户取消了扫描.</source>
        <translation>The user cancelled the scan.</translation>
    </message>
    <message>
        <source>站点</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>与远程总线 %1 的连接已断开, 请检查设备服务器后重新连接</source>
        <translation>The connection to the remote bus %1 is lost; check the device server, then connect again</translation>
    </message>
    <message>
        <source>总线已连接; 要换用其他设置, 请先断开</source>
        <translation>The bus is already connected; disconnect first to use other settings</translation>
    </message>
    <message>
        <source>总线监听</source>
        <translation>Bus monitor</translation>
    </message>
    <message>
        <source>“%1”已关闭, 没有写入任何数据: 站点 %2 已离开列表</source>
        <translation>“%1” closed, nothing written: station %2 has left the list</translation>
    </message>
</context>
<context>
    <name>MotionModeSection</name>
    <message>
        <source>位置模式</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>速度模式</source>
        <translation>Velocity</translation>
    </message>
    <message>
        <source>PP模式</source>
        <translation>PP</translation>
    </message>
    <message>
        <source>PV模式</source>
        <translation>PV</translation>
    </message>
    <message>
        <source>启动步进</source>
        <translation>Start stepping</translation>
    </message>
    <message>
        <source>停止步进</source>
        <translation>Stop stepping</translation>
    </message>
    <message>
        <source>绝对</source>
        <translation>Absolute</translation>
    </message>
    <message>
        <source>正向</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>反向</source>
        <translation>Reverse</translation>
    </message>
    <message>
        <source>定位模式：</source>
        <translation>Positioning mode:</translation>
    </message>
    <message>
        <source>转动方向：</source>
        <translation>Direction:</translation>
    </message>
    <message>
        <source>加速度系数：</source>
        <translation>Accel. coefficient:</translation>
    </message>
    <message>
        <source>减速度系数：</source>
        <translation>Decel. coefficient:</translation>
    </message>
    <message>
        <source>最大速度：</source>
        <translation>Max speed:</translation>
    </message>
    <message>
        <source>目标位置：</source>
        <translation>Target position:</translation>
    </message>
    <message>
        <source>目标速度：</source>
        <translation>Target speed:</translation>
    </message>
    <message>
        <source>立即</source>
        <translation>Immediate</translation>
    </message>
    <message>
        <source>不制动</source>
        <translation>No brake</translation>
    </message>
    <message>
        <source>加速度：</source>
        <translation>Acceleration:</translation>
    </message>
    <message>
        <source>减速度：</source>
        <translation>Deceleration:</translation>
    </message>
    <message>
        <source>运行速度：</source>
        <translation>Running speed:</translation>
    </message>
    <message>
        <source>控制字：</source>
        <translation>Control word:</translation>
    </message>
    <message>
        <source>设定运行速度</source>
        <translation>Set the running speed</translation>
    </message>
</context>
<context>
    <name>MotionMonitorPane</name>
    <message>
        <source>曲线</source>
        <translation>Plot</translation>
    </message>
    <message>
        <source>监视</source>
        <translation>Watch</translation>
    </message>
</context>
<context>
    <name>MotionOperations</name>
    <message>
        <source>速度为 0: 电机不会运动, 请先输入速度</source>
        <translation>The speed is 0: the motor would not move; enter a speed first</translation>
    </message>
    <message>
        <source>电机正在运动</source>
        <translation>The motor is moving</translation>
    </message>
    <message>
        <source>外部停止1有效</source>
        <translation>External stop 1 is active</translation>
    </message>
    <message>
        <source>外部停止2有效</source>
        <translation>External stop 2 is active</translation>
    </message>
    <message>
        <source>堵转</source>
        <translation>Stall</translation>
    </message>
    <message>
        <source>外部停止3有效</source>
        <translation>External stop 3 is active</translation>
    </message>
    <message>
        <source>速度限制200000</source>
        <translation>Speed limit 200000</translation>
    </message>
</context>
<context>
    <name>MotionParamPanel</name>
    <message>
        <source>未写入; 控制器中为 %1</source>
        <translation>Not written; the controller holds %1</translation>
    </message>
    <message>
        <source>堵转停止</source>
        <translation>Stop on stall</translation>
    </message>
    <message>
        <source>外部停止模式</source>
        <translation>External stop mode</translation>
    </message>
    <message>
        <source>外部停止使能</source>
        <translation>External stop enable</translation>
    </message>
    <message>
        <source>实时位置 (状态监控)</source>
        <translation>Live position (status monitor)</translation>
    </message>
    <message>
        <source>读取于 %1</source>
        <translation>Read at %1</translation>
    </message>
    <message>
        <source>运动控制</source>
        <translation>Motion control</translation>
    </message>
    <message>
        <source>马达使能</source>
        <translation>Motor enable</translation>
    </message>
    <message>
        <source>      组ID：</source>
        <translation>      Group ID:</translation>
    </message>
    <message>
        <source>马达位置：</source>
        <translation>Motor position:</translation>
    </message>
    <message>
        <source>   电磁阀：</source>
        <translation>   Solenoid valve:</translation>
    </message>
    <message>
        <source>   细分数：</source>
        <translation>   Subdivision:</translation>
    </message>
    <message>
        <source>启动速度：</source>
        <translation>Start speed:</translation>
    </message>
    <message>
        <source>峰值电流：</source>
        <translation>Peak current:</translation>
    </message>
    <message>
        <source>停止速度：</source>
        <translation>Stop speed:</translation>
    </message>
    <message>
        <source>电流衰减：</source>
        <translation>Current decay:</translation>
    </message>
    <message>
        <source>去抖延时：</source>
        <translation>Debounce delay:</translation>
    </message>
    <message>
        <source>模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>外部停止1</source>
        <translation>Ext. stop 1</translation>
    </message>
    <message>
        <source>外部停止2</source>
        <translation>Ext. stop 2</translation>
    </message>
    <message>
        <source>外部停止3</source>
        <translation>Ext. stop 3</translation>
    </message>
    <message>
        <source>堵转门限：</source>
        <translation>Stall threshold:</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>闭环参数</source>
        <translation>Closed-loop parameters</translation>
    </message>
    <message>
        <source>掉电保存位置</source>
        <translation>Keep position</translation>
    </message>
    <message>
        <source>堵转长度：</source>
        <translation>Stall length:</translation>
    </message>
    <message>
        <source>CPR：</source>
        <translation>CPR:</translation>
    </message>
    <message>
        <source>开环</source>
        <translation>Open loop</translation>
    </message>
    <message>
        <source>力矩环</source>
        <translation>Torque loop</translation>
    </message>
    <message>
        <source>前置滤波：</source>
        <translation>Pre-filter:</translation>
    </message>
    <message>
        <source>后置滤波：</source>
        <translation>Post-filter:</translation>
    </message>
    <message>
        <source>KP：</source>
        <translation>KP:</translation>
    </message>
    <message>
        <source>KI：</source>
        <translation>KI:</translation>
    </message>
    <message>
        <source>KD：</source>
        <translation>KD:</translation>
    </message>
    <message>
        <source>堵转门限 %1 超出范围 -64..127</source>
        <translation>Stall threshold %1 is outside -64..127</translation>
    </message>
    <message>
        <source>读取位置</source>
        <translation>Read the position</translation>
    </message>
    <message>
        <source>设定电磁阀</source>
        <translation>Set the solenoid</translation>
    </message>
</context>
<context>
    <name>MotionPlot</name>
    <message>
        <source>曲线图已导出到 %1</source>
        <translation>Plot picture exported to %1</translation>
    </message>
    <message>
        <source>曲线数据已导出到 %1</source>
        <translation>Plot data exported to %1</translation>
    </message>
    <message>
        <source>监视</source>
        <translation>Watch</translation>
    </message>
    <message>
        <source>跟随</source>
        <translation>Follow</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>导出PNG</source>
        <translation>Export PNG</translation>
    </message>
    <message>
        <source>轮询周期</source>
        <translation>Poll period</translation>
    </message>
    <message>
        <source>时间 (s)</source>
        <translation>Time (s)</translation>
    </message>
    <message>
        <source>位置 (步)</source>
        <translation>Position (steps)</translation>
    </message>
    <message>
        <source>速度 (步/s)</source>
        <translation>Speed (steps/s)</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>忙</source>
        <translation>Busy</translation>
    </message>
    <message>
        <source>堵转</source>
        <translation>Stall</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>改变速度</source>
        <translation>Speed change</translation>
    </message>
    <message>
        <source>写所有参数</source>
        <translation>Write all</translation>
    </message>
    <message>
        <source>移动结束：目标 %1，到达 %2，误差 %3，用时 %4 s，峰值速度 %5 步/s，堵转 %6 次</source>
        <translation>Move ended: target %1, reached %2, error %3, duration %4 s, peak speed %5 steps/s, stalls %6</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>无法写入文件 %1: %2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
    <message>
        <source>无法生成 PNG 图片</source>
        <translation>The PNG picture could not be made</translation>
    </message>
</context>
<context>
    <name>MotorControlWindow</name>
    <message>
        <source>模式页的参数读自站点 %1, 不是站点 %2; 请先读所有参数</source>
        <translation>The mode pages&apos; values were read from station %1, not station %2; read all parameters first</translation>
    </message>
    <message numerus="yes">
        <source>%n 个参数与控制器不同, 尚未写入</source>
        <translation>
            <numerusform>%n parameter differs from the controller, not written yet</numerusform>
            <numerusform>%n parameters differ from the controller, not written yet</numerusform>
        </translation>
    </message>
    <message>
        <source>已读取站点 %1 的全部参数</source>
        <translation>All parameters of station %1 read</translation>
    </message>
    <message>
        <source>站点 %1 的马达已取消使能</source>
        <translation>Motor of station %1 disabled</translation>
    </message>
    <message>
        <source>站点 %1 的马达已使能</source>
        <translation>Motor of station %1 enabled</translation>
    </message>
    <message>
        <source>站点 %1 控制器中的参数已掉电保存</source>
        <translation>The parameters held by the controller of station %1 were saved for power-down</translation>
    </message>
    <message>
        <source>面板上有 %1 个参数尚未写入 (%2)。
掉电保存只保存站点 %3 控制器中现有的值, 不含这些修改。仍然保存吗?</source>
        <translation>%1 parameters on the panel are not written yet (%2).
The power-down save keeps only the values the controller of station %3 holds now, without these changes. Save anyway?</translation>
    </message>
    <message>
        <source>下降沿</source>
        <translation>Falling edge</translation>
    </message>
    <message>
        <source>上升沿</source>
        <translation>Rising edge</translation>
    </message>
    <message>
        <source>读所有参数</source>
        <translation>Read all parameters</translation>
    </message>
    <message>
        <source>写所有参数</source>
        <translation>Write all parameters</translation>
    </message>
    <message>
        <source>掉电保存所有参数</source>
        <translation>Save all parameters at power-down</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>参数面板不是从站点 %1 读取的，请先读所有参数再写入</source>
        <translation>The parameter panel was not read from station %1: read all parameters before writing them</translation>
    </message>
    <message>
        <source>站点 %1 的全部参数已写入</source>
        <translation>All parameters written to station %1</translation>
    </message>
</context>
<context>
    <name>MotorStatusSection</name>
    <message>
        <source>曲线</source>
        <translation>Plot</translation>
    </message>
    <message>
        <source>状态信息</source>
        <translation>Status information</translation>
    </message>
    <message>
        <source>电机状态：</source>
        <translation>Motor status:</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>控制状态：</source>
        <translation>Control status:</translation>
    </message>
    <message>
        <source>状态监控</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>清除电机状态</source>
        <translation>Clear motor status</translation>
    </message>
    <message>
        <source>清除控制状态</source>
        <translation>Clear control status</translation>
    </message>
</context>
<context>
    <name>NodeConfigWindow</name>
    <message>
        <source>站点 {old} 的节点ID已改为 {new} 并保存</source>
        <translation>Node ID of station {old} changed to {new} and saved</translation>
    </message>
    <message>
        <source>节点ID %1 超出范围: 只能是 1 到 247</source>
        <translation>Node ID %1 is out of range: only 1 to 247</translation>
    </message>
    <message>
        <source>修改节点ID</source>
        <translation>Change node ID</translation>
    </message>
    <message>
        <source>注意: 节点ID %1 超出扫描范围 (1 到 126), 以后的普通扫描将找不到这个控制器。</source>
        <translation>Note: node ID %1 is outside the scan range (1 to 126); a plain scan will not find this controller afterwards.</translation>
    </message>
    <message>
        <source>把站点 {old} 的节点ID改为 {new} 并掉电保存?</source>
        <translation>Change the node ID of station {old} to {new} and save it for power-down?</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Device Information</translation>
    </message>
    <message>
        <source>设备ID:</source>
        <translation>Device ID:</translation>
    </message>
    <message>
        <source>设备名称:</source>
        <translation>Device name:</translation>
    </message>
    <message>
        <source>硬件版本:</source>
        <translation>Hardware version:</translation>
    </message>
    <message>
        <source>软件版本:</source>
        <translation>Software version:</translation>
    </message>
    <message>
        <source>设备配置</source>
        <translation>Device Configuration</translation>
    </message>
    <message>
        <source>波特率:</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>修改配置</source>
        <translation>Modify Configuration</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>修改波特率</source>
        <translation>Change baud rate</translation>
    </message>
    <message>
        <source>把站点 {node} 的波特率从 {old} 改为 {new} 并掉电保存?
完成后连接将断开, 需以 {new} 波特重新连接。</source>
        <translation>Change the baud rate of station {node} from {old} to {new} and save it at power-down?
The connection is closed afterwards: reconnect at {new} baud.</translation>
    </message>
    <message>
        <source>站点 {node} 的波特率已改为 {rate} 并保存; 连接已断开, 请以 {rate} 波特重新连接</source>
        <translation>Station {node} now runs at {rate} baud (saved); the connection was closed: reconnect at {rate} baud</translation>
    </message>
</context>
<context>
    <name>NodeFilterBox</name>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>广播</source>
        <translation>Broadcast</translation>
    </message>
    <message>
        <source>只显示此节点的事务; 0 为广播</source>
        <translation>Only this node&apos;s transactions; 0 for the broadcasts</translation>
    </message>
</context>
<context>
    <name>NodeOperations</name>
    <message>
        <source>节点ID %1 无效: 总线只能寻址 1 到 247 (0 是广播地址, 248 到 255 保留)。</source>
        <translation>Node ID %1 is not valid: the bus addresses 1 to 247 only (0 is the broadcast address, 248 to 255 are reserved).</translation>
    </message>
    <message>
        <source>节点ID和波特率不能同时修改: 请先修改其中一个, 再修改另一个。</source>
        <translation>The node ID and the baud rate cannot be changed together: change one, then the other.</translation>
    </message>
    <message>
        <source>节点ID %1 已被站点 %2 使用。</source>
        <translation>Node ID %1 is already used by station %2.</translation>
    </message>
    <message>
        <source>波特率 %1 不可选</source>
        <translation>Baud rate %1 is not one of the selectable rates</translation>
    </message>
</context>
<context>
    <name>OfflineProgram</name>
    <message>
        <source>第{row}行的命令或选项无法保存到文件</source>
        <translation>Row {row}: its command or option cannot be saved to a file</translation>
    </message>
    <message>
        <source>第{row}行的数据须为 0 到 65535 的整数</source>
        <translation>Row {row}: the data must be a whole number from 0 to 65535</translation>
    </message>
</context>
<context>
    <name>OfflineProgramWindow</name>
    <message numerus="yes">
        <source>已从 {file} 加载 %n 条命令</source>
        <translation>
            <numerusform>%n command loaded from {file}</numerusform>
            <numerusform>%n commands loaded from {file}</numerusform>
        </translation>
    </message>
    <message>
        <source>站点 {node} 已试运行缓冲区中编号 {row} 的命令</source>
        <translation>Station {node} ran command number {row} of its buffer as a trial</translation>
    </message>
    <message numerus="yes">
        <source>已从站点 {node} 读取 %n 条命令</source>
        <translation>
            <numerusform>%n command read from station {node}</numerusform>
            <numerusform>%n commands read from station {node}</numerusform>
        </translation>
    </message>
    <message>
        <source>表格中的程序有未保存的修改。加载文件将替换它们, 仍然加载吗?</source>
        <translation>The program in the table has changes that are not saved. Loading a file replaces them; load anyway?</translation>
    </message>
    <message>
        <source>站点 %1 的离线自动运行已关闭并保存</source>
        <translation>Automatic offline run of station %1 switched off and saved</translation>
    </message>
    <message>
        <source>站点 %1 的离线自动运行已打开并保存</source>
        <translation>Automatic offline run of station %1 switched on and saved</translation>
    </message>
    <message>
        <source>关闭站点 %1 的离线自动运行, 并掉电保存全部参数?</source>
        <translation>Switch off the automatic offline run of station %1, and save all parameters for power-down?</translation>
    </message>
    <message>
        <source>让站点 %1 上电后自动运行其离线程序, 并掉电保存全部参数?</source>
        <translation>Let station %1 run its offline program by itself at power-up, and save all parameters for power-down?</translation>
    </message>
    <message>
        <source>站点 %1 的离线自动运行状态尚未读取</source>
        <translation>The automatic offline run of station %1 is not read yet</translation>
    </message>
    <message>
        <source>站点 %1 的离线自动运行状态未知 (读取失败)</source>
        <translation>The automatic offline run of station %1 is unknown (the read failed)</translation>
    </message>
    <message numerus="yes">
        <source>清空表格中的 %n 条命令吗?</source>
        <translation>
            <numerusform>Clear the %n command from the table?</numerusform>
            <numerusform>Clear the %n commands from the table?</numerusform>
        </translation>
    </message>
    <message>
        <source>读命令Buffer</source>
        <translation>Read command buffer</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>命令</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Option</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>数据范围</source>
        <translation>Data range</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>加载</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>离线执行</source>
        <translation>Offline execution</translation>
    </message>
    <message>
        <source>写命令到Buffer</source>
        <translation>Write commands to buffer</translation>
    </message>
    <message>
        <source>试运行当前命令</source>
        <translation>Trial-run current command</translation>
    </message>
    <message>
        <source>写入EEPROM</source>
        <translation>Write to EEPROM</translation>
    </message>
    <message>
        <source>加载命令出错</source>
        <translation>Error loading command</translation>
    </message>
    <message>
        <source>保存文件</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>写入中</source>
        <translation>Writing</translation>
    </message>
    <message>
        <source>正在写入缓冲区，请稍候...</source>
        <translation>Writing to the buffer, please wait...</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>文件不完整: 应有 %1 条命令, 只有 %2 条完整。加载这 %2 条完整的命令吗?</source>
        <translation>The file is incomplete: it should hold %1 commands, only %2 are complete. Load these %2 complete commands?</translation>
    </message>
    <message>
        <source>离线程序</source>
        <translation>Offline program</translation>
    </message>
    <message>
        <source>第 %1 行 %2</source>
        <translation>Row %1 %2</translation>
    </message>
    <message>
        <source>离线程序已写入站点 %1 的 EEPROM</source>
        <translation>Offline program written to the EEPROM of station %1</translation>
    </message>
    <message numerus="yes">
        <source>已保存 %n 条命令到 {file}</source>
        <translation>
            <numerusform>Saved %n command to {file}</numerusform>
            <numerusform>Saved %n commands to {file}</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 条命令已写入站点 {node} 的缓冲区</source>
        <translation>
            <numerusform>%n command written to the buffer of station {node}</numerusform>
            <numerusform>%n commands written to the buffer of station {node}</numerusform>
        </translation>
    </message>
    <message>
        <source>把站点 {node} 缓冲区中的离线程序写入 EEPROM?
EEPROM 中原有的程序将被替换, 控制器上电后运行新程序。</source>
        <translation>Write the offline program in the buffer of station {node} to the EEPROM?
The program stored in the EEPROM is replaced; the controller runs the new one after power-up.</translation>
    </message>
</context>
<context>
    <name>OutcomeReport</name>
    <message>
        <source>错误: </source>
        <translation>Error: </translation>
    </message>
</context>
<context>
    <name>OutcomeText</name>
    <message>
        <source>无应答</source>
        <translation>no reply</translation>
    </message>
    <message>
        <source>%1 (已读取 ERROR_STATUS 和 CONTROLLER_STATUS; 未写入任何数据)</source>
        <translation>%1 (read ERROR_STATUS and CONTROLLER_STATUS; nothing written)</translation>
    </message>
    <message>
        <source>%1 (未发送任何数据)</source>
        <translation>%1 (nothing sent)</translation>
    </message>
    <message>
        <source>已中断, 未发送</source>
        <translation>interrupted, not sent</translation>
    </message>
    <message>
        <source>被拒绝: 异常 %1 (%2)</source>
        <translation>refused: exception %1 (%2)</translation>
    </message>
    <message>
        <source>应答 CRC 错误</source>
        <translation>CRC error in the reply</translation>
    </message>
    <message>
        <source>应答与请求不符</source>
        <translation>the reply does not match the request</translation>
    </message>
    <message>
        <source>连接中断 (%1)</source>
        <translation>link lost (%1)</translation>
    </message>
    <message>
        <source>串口未连接</source>
        <translation>the serial port is not connected</translation>
    </message>
    <message>
        <source>回读与写入不一致</source>
        <translation>the read-back differs from what was written</translation>
    </message>
    <message>
        <source>站点 %1: %2 步全部已确认</source>
        <translation>Station %1: all %2 steps confirmed</translation>
    </message>
    <message>
        <source>站点 %1: 完成</source>
        <translation>Station %1: done</translation>
    </message>
    <message>
        <source>站点 %1: 全部写入已确认, 回读不一致: %2</source>
        <translation>Station %1: every write confirmed, but the read-back differs: %2</translation>
    </message>
    <message>
        <source>站点 %1: %2 %3</source>
        <translation>Station %1: %2 %3</translation>
    </message>
    <message>
        <source>站点 %1: %2 (此前 %3 步已确认)</source>
        <translation>Station %1: %2 (%3 steps confirmed before that)</translation>
    </message>
    <message>
        <source>站点 %1: %2</source>
        <translation>Station %1: %2</translation>
    </message>
    <message>
        <source>站点 %1: %2 行中 %3 行已确认, 第 %4 行 %5; 控制器中存储的程序不完整 (指令数已写为 %2, 只收到 %3 行)</source>
        <translation>Station %1: %3 of %2 rows confirmed, row %4 %5; the program stored in the controller is incomplete (its count says %2, it received %3 rows)</translation>
    </message>
    <message>
        <source>站点 %1: %2 个参数中 %3 个已确认, %4 %5; 控制器现在混合了新旧参数</source>
        <translation>Station %1: %3 of %2 parameters confirmed, %4 %5; the controller now holds a mix of old and new parameters</translation>
    </message>
    <message>
        <source>站点 %1: %2 个参数中没有一个被确认, %3 %4</source>
        <translation>Station %1: none of %2 parameters confirmed, %3 %4</translation>
    </message>
    <message>
        <source>站点 %1: %2 步中 %3 步已确认, %4 %5</source>
        <translation>Station %1: %3 of %2 steps confirmed, %4 %5</translation>
    </message>
    <message>
        <source>第 %1 步</source>
        <translation>step %1</translation>
    </message>
    <message>
        <source>第 %1 步 (%2)</source>
        <translation>step %1 (%2)</translation>
    </message>
    <message>
        <source>站点 %1: 第 1–%2 行已确认; %3</source>
        <translation>Station %1: rows 1–%2 confirmed; %3</translation>
    </message>
    <message>
        <source>站点 %1: %2 步全部已确认; %3</source>
        <translation>Station %1: all %2 steps confirmed; %3</translation>
    </message>
    <message>
        <source>自动运行未能关闭 (OFFLINE_AUTO_RUN %1)</source>
        <translation>the automatic run could not be switched off (OFFLINE_AUTO_RUN %1)</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>运行命令已确认: 控制器运行了指针当时所指的那一行</source>
        <translation>the run command was acknowledged: the controller ran the row the pointer held</translation>
    </message>
    <message>
        <source>启动命令已确认: 电机可能正在运动</source>
        <translation>the start command was acknowledged: the motor may be moving</translation>
    </message>
    <message>
        <source>站点 %1: 节点ID的修改未被确认, 但节点 %2 确认了保存: 控制器现在以 %2 应答</source>
        <translation>Station %1: the id change was not confirmed, but node %2 confirmed the save: the controller now answers at %2</translation>
    </message>
    <message>
        <source>开环开关 OPEN_LOOP_ENABLE</source>
        <translation>the open-loop switch OPEN_LOOP_ENABLE</translation>
    </message>
</context>
<context>
    <name>ParamApplyDialog</name>
    <message numerus="yes">
        <source>检查完成 (没有写入): %n 个站点与来源相同, %1 个不同或无应答</source>
        <translation>
            <numerusform>Check done (nothing written): %n station same as the source, %1 differing or silent</numerusform>
            <numerusform>Check done (nothing written): %n stations same as the source, %1 differing or silent</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>检查已取消: %n 个站点与来源相同, %1 个不同或无应答, 其余未检查</source>
        <translation>
            <numerusform>Check cancelled: %n station same as the source, %1 differing or silent, the rest not checked</numerusform>
            <numerusform>Check cancelled: %n stations same as the source, %1 differing or silent, the rest not checked</numerusform>
        </translation>
    </message>
    <message>
        <source>未检查</source>
        <translation>Not checked</translation>
    </message>
    <message>
        <source>不同</source>
        <translation>Differs</translation>
    </message>
    <message>
        <source>相同</source>
        <translation>Same</translation>
    </message>
    <message>
        <source>站点没有，未检查: %1</source>
        <translation>Not on the station, not checked: %1</translation>
    </message>
    <message>
        <source>正在读取并比较 (不写入)…</source>
        <translation>Reading and comparing (nothing written)…</translation>
    </message>
    <message>
        <source>读取站点的这些参数并与来源比较, 不写入任何内容</source>
        <translation>Read these parameters from the stations and compare them with the source, writing nothing</translation>
    </message>
    <message>
        <source>仅检查</source>
        <translation>Check only</translation>
    </message>
    <message>
        <source>不写入: %1</source>
        <translation>Not written: %1</translation>
    </message>
    <message>
        <source>应用到站点</source>
        <translation>Apply to stations</translation>
    </message>
    <message>
        <source>站点</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>参数来源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>参数文件</source>
        <translation>Parameter file</translation>
    </message>
    <message>
        <source>当前参数面板</source>
        <translation>Current parameter panel</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>文件中没有的参数保持站点原值；站点没有的参数 (例如 0 型站点的闭环参数) 不写入并在结果中列出。</source>
        <translation>Parameters not in the file keep the station&apos;s values; parameters a station does not have (such as the closed-loop parameters on a type 0 station) are not written and are listed in the results.</translation>
    </message>
    <message>
        <source>已写入</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>已校验</source>
        <translation>Verified</translation>
    </message>
    <message>
        <source>差异</source>
        <translation>Differences</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存 CSV…</source>
        <translation>Save CSV…</translation>
    </message>
    <message>
        <source>掉电保存…</source>
        <translation>Save at power-down…</translation>
    </message>
    <message>
        <source>让已写入的站点把参数保存到掉电存储 (先确认)</source>
        <translation>Makes the written stations store their parameters for power-down (asks first)</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>选择参数文件</source>
        <translation>Choose a parameter file</translation>
    </message>
    <message>
        <source>参数文件 (*.xqtparams)</source>
        <translation>Parameter files (*.xqtparams)</translation>
    </message>
    <message>
        <source>请选择参数文件</source>
        <translation>Please choose a parameter file</translation>
    </message>
    <message>
        <source>没有发送任何数据: %1</source>
        <translation>Nothing was sent: %1</translation>
    </message>
    <message>
        <source>请勾选至少一个站点</source>
        <translation>Please tick at least one station</translation>
    </message>
    <message>
        <source>以下参数超出寄存器范围，没有发送任何数据:
%1</source>
        <translation>These parameters are outside their registers&apos; ranges; nothing was sent:
%1</translation>
    </message>
    <message>
        <source>正在检查站点的设备类型…</source>
        <translation>Checking the stations&apos; device types…</translation>
    </message>
    <message>
        <source>正在写入并校验…</source>
        <translation>Writing and verifying…</translation>
    </message>
    <message>
        <source>正在取消 (当前站点完成后停止)…</source>
        <translation>Cancelling (stops after the current station)…</translation>
    </message>
    <message>
        <source>站点没有，未写入: %1</source>
        <translation>Not on this station, not written: %1</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message numerus="yes">
        <source>已取消: %n 个站点已校验, %1 个失败, 其余未处理</source>
        <translation>
            <numerusform>Cancelled: %n station verified, %1 failed, the rest not handled</numerusform>
            <numerusform>Cancelled: %n stations verified, %1 failed, the rest not handled</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>完成: %n 个站点已校验, %1 个失败</source>
        <translation>
            <numerusform>Done: %n station verified, %1 failed</numerusform>
            <numerusform>Done: %n stations verified, %1 failed</numerusform>
        </translation>
    </message>
    <message>
        <source>保存结果</source>
        <translation>Save results</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法写入 %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>掉电保存</source>
        <translation>Save at power-down</translation>
    </message>
    <message>
        <source>让以下站点把当前参数保存到掉电存储?
%1</source>
        <translation>Make these stations store their current parameters for power-down?
%1</translation>
    </message>
    <message>
        <source>正在掉电保存…</source>
        <translation>Saving at power-down…</translation>
    </message>
    <message numerus="yes">
        <source>%n 个站点已掉电保存</source>
        <translation>
            <numerusform>%n station saved at power-down</numerusform>
            <numerusform>%n stations saved at power-down</numerusform>
        </translation>
    </message>
    <message>
        <source>掉电保存失败: %1</source>
        <translation>Save at power-down failed: %1</translation>
    </message>
    <message>
        <source>同时写入位置计数器 (MOTOR_POSITION)</source>
        <translation>Also write the position counter (MOTOR_POSITION)</translation>
    </message>
    <message>
        <source>默认不写: 保存的位置会让正在运行的电机的计数器回到旧值</source>
        <translation>Left out by default: a saved position would set a running motor&apos;s counter back to an old value</translation>
    </message>
    <message>
        <source>把以下 {count} 个参数写入这些站点并读回校验?

站点: {stations}

参数: {values}</source>
        <translation>Write these {count} parameters to these stations and read them back?

Stations: {stations}

Parameters: {values}</translation>
    </message>
    <message>
        <source>正在读取参数文件…</source>
        <translation>Reading the parameter file…</translation>
    </message>
</context>
<context>
    <name>ParamCheck</name>
    <message>
        <source> (站点没有, 未检查: %1)</source>
        <translation> (not on the station, not checked: %1)</translation>
    </message>
    <message>
        <source>%1; 未检查完</source>
        <translation>%1; not checked to the end</translation>
    </message>
    <message>
        <source>站点 %1: %2 个参数中 %3 个与文件不同: %4</source>
        <translation>Station %1: %3 of %2 parameters differ from the file: %4</translation>
    </message>
    <message numerus="yes">
        <source>站点 %1: %n 个参数与文件相同</source>
        <translation>
            <numerusform>Station %1: %n parameter same as the file</numerusform>
            <numerusform>Station %1: %n parameters same as the file</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: 文件 %2 ≠ 控制器 %3</source>
        <translation>%1: file %2 ≠ controller %3</translation>
    </message>
    <message>
        <source>站点 %1 的 %2 无有效应答</source>
        <translation>Station %1: no valid reply for %2</translation>
    </message>
    <message>
        <source>站点 %1 拒绝了 %2 的读取</source>
        <translation>Station %1 refused the read of %2</translation>
    </message>
</context>
<context>
    <name>ParamCompareDialog</name>
    <message>
        <source>两个站点的所有参数都相同</source>
        <translation>Every parameter is the same on both stations</translation>
    </message>
    <message>
        <source>两个站点不同</source>
        <translation>The two stations differ</translation>
    </message>
    <message>
        <source>站点 %1 与站点 %2 (位置计数器只显示, 不比较)</source>
        <translation>Station %1 and station %2 (the position counter is shown, not compared)</translation>
    </message>
    <message>
        <source>与其他站点比较</source>
        <translation>Compare with another station</translation>
    </message>
    <message>
        <source>与控制器比较</source>
        <translation>Compare with controller</translation>
    </message>
    <message>
        <source>文件 %1 与站点 %2 (%3)</source>
        <translation>File %1 and station %2 (%3)</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>控制器</source>
        <translation>Controller</translation>
    </message>
    <message>
        <source>文件与控制器不同</source>
        <translation>The file and the controller differ</translation>
    </message>
    <message>
        <source>文件中的所有参数都与控制器相同</source>
        <translation>Every parameter in the file equals the controller&apos;s</translation>
    </message>
    <message>
        <source>%1 项参数不同 (已标记)</source>
        <translation>%1 parameters differ (marked)</translation>
    </message>
</context>
<context>
    <name>ParamFile</name>
    <message>
        <source>参数文件 %1 无法读取: %2</source>
        <translation>Parameter file %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>不是 JSON (位置 %1: %2)</source>
        <translation>not JSON (offset %1: %2)</translation>
    </message>
    <message>
        <source>不是 JSON 对象</source>
        <translation>not a JSON object</translation>
    </message>
    <message>
        <source>不是参数文件 (缺少 &quot;format&quot;: &quot;%1&quot;)</source>
        <translation>not a parameter file (no &quot;format&quot;: &quot;%1&quot;)</translation>
    </message>
    <message>
        <source>&quot;format_version&quot; 无效</source>
        <translation>&quot;format_version&quot; is missing or invalid</translation>
    </message>
    <message>
        <source>格式版本 %1 比本程序支持的版本 %2 新</source>
        <translation>format version %1 is newer than version %2, which this program reads</translation>
    </message>
    <message>
        <source>&quot;source&quot; 不是对象</source>
        <translation>&quot;source&quot; is not an object</translation>
    </message>
    <message>
        <source>&quot;source.node&quot; 不是节点号</source>
        <translation>&quot;source.node&quot; is not a node id</translation>
    </message>
    <message>
        <source>&quot;source.device_type&quot; 不是 0 到 15 的设备类型</source>
        <translation>&quot;source.device_type&quot; is not a device type from 0 to 15</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 不是对象</source>
        <translation>&quot;%1&quot; is not an object</translation>
    </message>
    <message>
        <source>&quot;%1.%2&quot; 不是整数</source>
        <translation>&quot;%1.%2&quot; is not a whole number</translation>
    </message>
    <message>
        <source>无法打开参数文件 %1: %2</source>
        <translation>Cannot open parameter file %1: %2</translation>
    </message>
    <message>
        <source>无法保存参数文件 %1: %2</source>
        <translation>Cannot save parameter file %1: %2</translation>
    </message>
    <message>
        <source>键 &quot;%1&quot; 出现了两次</source>
        <translation>key &quot;%1&quot; appears twice</translation>
    </message>
    <message>
        <source>未知的键: %1 (其他程序的数据请放在 &quot;extra&quot; 中)</source>
        <translation>unknown keys: %1 (what other programs carry goes under &quot;extra&quot;)</translation>
    </message>
    <message>
        <source>&quot;extra&quot; 不是对象</source>
        <translation>&quot;extra&quot; is not an object</translation>
    </message>
    <message>
        <source>%1 等 %2 个</source>
        <translation>%1 and others, %2 in all</translation>
    </message>
    <message>
        <source>参数文件 %1 的检查已中止</source>
        <translation>The check of parameter file %1 was stopped</translation>
    </message>
    <message>
        <source>文件有 %1 字节, 参数文件最多 %2 字节 (1 MiB)</source>
        <translation>the file has %1 bytes; a parameter file has at most %2 bytes (1 MiB)</translation>
    </message>
    <message>
        <source>文件超过 %1 字节, 参数文件最多 %1 字节 (1 MiB)</source>
        <translation>the file is longer than %1 bytes; a parameter file has at most %1 bytes (1 MiB)</translation>
    </message>
</context>
<context>
    <name>ParamFileActions</name>
    <message>
        <source>已把 %1 加载到参数面板; 尚未写入任何控制器</source>
        <translation>%1 loaded into the parameter panel; not written to any controller yet</translation>
    </message>
    <message numerus="yes">
        <source>已把 %1 加载到参数面板: %n 个参数与控制器不同, 尚未写入</source>
        <translation>
            <numerusform>%1 loaded into the parameter panel: %n parameter differs from the controller, not written yet</numerusform>
            <numerusform>%1 loaded into the parameter panel: %n parameters differ from the controller, not written yet</numerusform>
        </translation>
    </message>
    <message>
        <source>(没有其他站点)</source>
        <translation>(no other station)</translation>
    </message>
    <message>
        <source>读取当前站点和另一个站点的所有参数, 逐项比较</source>
        <translation>Read every parameter of this station and of another one and compare them field by field</translation>
    </message>
    <message>
        <source>与其他站点比较</source>
        <translation>Compare with another station</translation>
    </message>
    <message numerus="yes">
        <source> (面板上 %n 个未写入的修改不在文件中)</source>
        <translation>
            <numerusform> (%n change on the panel, not written, is not in the file)</numerusform>
            <numerusform> (%n changes on the panel, not written, are not in the file)</numerusform>
        </translation>
    </message>
    <message>
        <source>站点 %1 控制器中的参数已保存到 %2</source>
        <translation>The parameters held by the controller of station %1 were saved to %2</translation>
    </message>
    <message>
        <source>参数文件</source>
        <translation>Parameter files</translation>
    </message>
    <message>
        <source>保存参数文件…</source>
        <translation>Save parameters…</translation>
    </message>
    <message>
        <source>读取站点的所有参数并保存为参数文件</source>
        <translation>Reads all of the station&apos;s parameters and saves them as a parameter file</translation>
    </message>
    <message>
        <source>加载参数文件…</source>
        <translation>Load parameters…</translation>
    </message>
    <message>
        <source>把参数文件填入参数面板，不发送任何数据</source>
        <translation>Fills the parameter panel from a parameter file; nothing is sent</translation>
    </message>
    <message>
        <source>与控制器比较…</source>
        <translation>Compare with controller…</translation>
    </message>
    <message>
        <source>应用到站点…</source>
        <translation>Apply to stations…</translation>
    </message>
    <message>
        <source>参数文件 (*.xqtparams)</source>
        <translation>Parameter files (*.xqtparams)</translation>
    </message>
    <message>
        <source>请先选择站点</source>
        <translation>Please select a station first</translation>
    </message>
    <message>
        <source>保存参数文件</source>
        <translation>Save parameters</translation>
    </message>
    <message>
        <source>加载参数文件</source>
        <translation>Load parameters</translation>
    </message>
    <message>
        <source>%1

参数面板没有改变。</source>
        <translation>%1

The parameter panel was not changed.</translation>
    </message>
    <message>
        <source>参数文件 %1 中的以下参数超出寄存器范围:
%2

参数面板没有改变。</source>
        <translation>These parameters in the parameter file %1 are outside their registers&apos; ranges:
%2

The parameter panel was not changed.</translation>
    </message>
    <message>
        <source>当前控制器没有以下参数，未填入: %1</source>
        <translation>The current controller does not have these parameters; they were not filled in: %1</translation>
    </message>
    <message>
        <source>与控制器比较</source>
        <translation>Compare with controller</translation>
    </message>
</context>
<context>
    <name>PortConfigWindow</name>
    <message>
        <source>端口设置不是从站点 %1 读取的; 请先读端口设置</source>
        <translation>The port settings shown were not read from station %1; read the port settings first</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>端口设置尚未读取</source>
        <translation>Port settings not read yet</translation>
    </message>
    <message>
        <source>站点 %1 的端口设置尚未读取; 读取后才能保存</source>
        <translation>The port settings of station %1 are not read yet; they can be saved once read</translation>
    </message>
    <message>
        <source>已读取站点 %1 的端口设置</source>
        <translation>Port settings of station %1 read</translation>
    </message>
    <message>
        <source>端口设置读自站点 %1 (%2)</source>
        <translation>Port settings read from station %1 (%2)</translation>
    </message>
    <message>
        <source>端口状态</source>
        <translation>Port status</translation>
    </message>
    <message>
        <source>端口监控</source>
        <translation>Port monitoring</translation>
    </message>
    <message>
        <source>读端口设置</source>
        <translation>Read ports</translation>
    </message>
    <message>
        <source>保存端口设置</source>
        <translation>Save ports</translation>
    </message>
    <message>
        <source>端口方向</source>
        <translation>Port direction</translation>
    </message>
    <message>
        <source>端口配置</source>
        <translation>Port configuration</translation>
    </message>
    <message>
        <source>端口功能切换:</source>
        <translation>Port function switch:</translation>
    </message>
    <message>
        <source>提示: 端口功能切换后，需要保存端口设置、重新上电才生效</source>
        <translation>Note: after switching a port function, save the port settings and power-cycle the controller</translation>
    </message>
    <message>
        <source>站点 %1 的端口配置已保存</source>
        <translation>Port configuration of station %1 saved</translation>
    </message>
</context>
<context>
    <name>ProgramOperations</name>
    <message>
        <source>站点 %1 未应答离线自动运行状态的读取</source>
        <translation>Station %1 did not answer the read of its automatic offline run</translation>
    </message>
    <message>
        <source>程序有 %1 行, 控制器最多只能存储 %2 条命令。</source>
        <translation>The program has %1 rows; the controller holds at most %2 commands.</translation>
    </message>
    <message>
        <source>第{row}行的命令或选项无法写入控制器</source>
        <translation>The command or option of row {row} cannot be written to the controller</translation>
    </message>
    <message>
        <source>第{row}行输入值超出范围</source>
        <translation>The input value of row {row} is out of range</translation>
    </message>
    <message>
        <source>第 %1 行</source>
        <translation>row %1</translation>
    </message>
</context>
<context>
    <name>RegisterOperations</name>
    <message>
        <source>寄存器 MODBUS_SLAVE_ADDRESS 决定控制器的节点ID: 请用修改节点ID的操作 (set-id), 它会检查范围和冲突并保存</source>
        <translation>Register MODBUS_SLAVE_ADDRESS is the controller&apos;s node ID: change it with the node ID change (set-id), which checks the range and clashes and saves it</translation>
    </message>
    <message>
        <source>寄存器 MODBUS_RTU_BAUDRATE 决定控制器的波特率: 请用修改波特率的操作 (set-baud), 它会检查取值并保存</source>
        <translation>Register MODBUS_RTU_BAUDRATE is the controller&apos;s baud rate: change it with the baud rate change (set-baud), which checks the value and saves it</translation>
    </message>
</context>
<context>
    <name>RegisterRange</name>
    <message>
        <source>%1 %2 超出范围 %3..%4</source>
        <translation>%1 %2 is outside %3..%4</translation>
    </message>
</context>
<context>
    <name>RegisterWatch</name>
    <message>
        <source>曲线</source>
        <translation>Plot</translation>
    </message>
    <message>
        <source>在曲线中显示此寄存器</source>
        <translation>Show this register on the plot</translation>
    </message>
    <message>
        <source>异常应答 %1: %2，已停止读取</source>
        <translation>Exception %1: %2, no longer read</translation>
    </message>
    <message>
        <source>寄存器名称或地址</source>
        <translation>Register name or address</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>寄存器</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>十进制</source>
        <translation>Decimal</translation>
    </message>
    <message>
        <source>十六进制</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>未知寄存器：%1</source>
        <translation>Unknown register: %1</translation>
    </message>
    <message>
        <source>未知格式：%1</source>
        <translation>Unknown format: %1</translation>
    </message>
    <message>
        <source>已在监视列表中：%1</source>
        <translation>Already watched: %1</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>无应答, 每 10 秒再试一次</source>
        <translation>No reply; tried again every 10 s</translation>
    </message>
</context>
<context>
    <name>RequestService</name>
    <message>
        <source>串口未连接</source>
        <translation>The serial port is not connected</translation>
    </message>
</context>
<context>
    <name>ScanOptions</name>
    <message>
        <source>站点号超出范围 (1..%1): %2</source>
        <translation>Station id out of range (1..%1): %2</translation>
    </message>
    <message>
        <source>站点号超出范围 (1..%1)</source>
        <translation>Station id out of range (1..%1)</translation>
    </message>
    <message>
        <source>起始站点号大于结束站点号</source>
        <translation>The first station id is above the last</translation>
    </message>
    <message>
        <source>应答超时须大于 0</source>
        <translation>The reply time-out must be above 0</translation>
    </message>
    <message>
        <source>每个站点至少询问一次</source>
        <translation>Each station must be asked at least once</translation>
    </message>
</context>
<context>
    <name>ScanOptionsDialog</name>
    <message>
        <source>扫描选项</source>
        <translation>Scan options</translation>
    </message>
    <message>
        <source>起始站点:</source>
        <translation>First id:</translation>
    </message>
    <message>
        <source>结束站点:</source>
        <translation>Last id:</translation>
    </message>
    <message>
        <source>应答超时:</source>
        <translation>Reply time-out:</translation>
    </message>
    <message>
        <source>每站询问次数:</source>
        <translation>Attempts per id:</translation>
    </message>
    <message>
        <source>快速扫描</source>
        <translation>Quick scan</translation>
    </message>
    <message>
        <source>探测已知站点</source>
        <translation>Probe known ids</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>没有上次发现的站点</source>
        <translation>No stations found last time</translation>
    </message>
    <message>
        <source>上次发现的站点: %1</source>
        <translation>Stations found last time: %1</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>无应答的站点只等待一次</source>
        <translation>Wait once for a silent id</translation>
    </message>
    <message>
        <source>第一次等待没有收到任何字节时, 不再等待应答的其余部分 (快速扫描)</source>
        <translation>When the first wait got no byte at all, do not wait again for the rest of a reply (quick scan)</translation>
    </message>
    <message>
        <source>快速扫描: 每次应答等待 %1 ms, 无应答的站点只等待一次, 适用于 9600 波特及更快的总线; 线路丢包时可增加询问次数.</source>
        <translation>Quick scan: %1 ms per reply and one wait for a silent id, for buses at 9600 baud or faster; add probes per id on a lossy line.</translation>
    </message>
</context>
<context>
    <name>ScanProgressDialog</name>
    <message>
        <source>提示：双击此窗口空白处取消扫描</source>
        <translation>Tip: double-click a blank part of this window to cancel the scan</translation>
    </message>
    <message>
        <source>停止扫描</source>
        <translation>Stop scan</translation>
    </message>
</context>
<context>
    <name>SerialConnectService</name>
    <message>
        <source>总线监听正在监听 %1: 请先停止监听再连接</source>
        <translation>The bus monitor is listening on %1: stop listening before connecting</translation>
    </message>
    <message>
        <source>串口从未打开</source>
        <translation>The serial port was never opened</translation>
    </message>
</context>
<context>
    <name>SerialPort</name>
    <message>
        <source>不支持的校验位: %1</source>
        <translation>Unsupported parity: %1</translation>
    </message>
    <message>
        <source>未选择串口</source>
        <translation>No serial port chosen</translation>
    </message>
    <message>
        <source>不支持的数据位: %1</source>
        <translation>Unsupported data bits: %1</translation>
    </message>
    <message>
        <source>此系统的串口驱动不支持 1.5 停止位</source>
        <translation>The serial driver of this system does not support 1.5 stop bits</translation>
    </message>
    <message>
        <source>不支持的停止位: %1</source>
        <translation>Unsupported stop bits: %1</translation>
    </message>
    <message>
        <source>无法打开串口 %1</source>
        <translation>Cannot open serial port %1</translation>
    </message>
    <message>
        <source>串口不支持波特率 %1</source>
        <translation>The serial port does not support the baud rate %1</translation>
    </message>
    <message>
        <source>串口不支持校验位 %1</source>
        <translation>The serial port does not support the parity %1</translation>
    </message>
    <message>
        <source>串口不支持数据位 %1</source>
        <translation>The serial port does not support %1 data bits</translation>
    </message>
    <message>
        <source>串口不支持停止位 %1</source>
        <translation>The serial port does not support %1 stop bits</translation>
    </message>
    <message>
        <source>串口不支持关闭流控</source>
        <translation>The serial port cannot turn flow control off</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>The serial port is not open</translation>
    </message>
    <message>
        <source>串口写入失败</source>
        <translation>Writing to the serial port failed</translation>
    </message>
    <message>
        <source>串口读取失败</source>
        <translation>Reading from the serial port failed</translation>
    </message>
    <message>
        <source>串口不支持波特率 %1 (实际为 %2)</source>
        <translation>The serial port does not support the baud rate %1 (it runs at %2)</translation>
    </message>
</context>
<context>
    <name>StartOptions</name>
    <message>
        <source>XQT518NW 步进电机控制器的调试工具（Modbus RTU）</source>
        <translation>Bench tool for XQT518NW stepper-motor controllers (Modbus RTU)</translation>
    </message>
    <message>
        <source>界面语言：zh（中文）或 en（英文）；默认为系统语言</source>
        <translation>Interface language: zh (Chinese) or en (English); the system&apos;s language by default</translation>
    </message>
</context>
<context>
    <name>StationItem</name>
    <message>
        <source>(离线)</source>
        <translation>(offline)</translation>
    </message>
</context>
<context>
    <name>StatusFlag</name>
    <message>
        <source>过热</source>
        <translation>Overheat</translation>
    </message>
    <message>
        <source>A相过流</source>
        <translation>A overcurrent</translation>
    </message>
    <message>
        <source>B相过流</source>
        <translation>B overcurrent</translation>
    </message>
    <message>
        <source>A相错误</source>
        <translation>Phase A error</translation>
    </message>
    <message>
        <source>B相错误</source>
        <translation>Phase B error</translation>
    </message>
    <message>
        <source>欠压</source>
        <translation>Undervoltage</translation>
    </message>
    <message>
        <source>外部停止1</source>
        <translation>Ext. stop 1</translation>
    </message>
    <message>
        <source>外部停止2</source>
        <translation>Ext. stop 2</translation>
    </message>
    <message>
        <source>堵转</source>
        <translation>Stall</translation>
    </message>
    <message>
        <source>忙</source>
        <translation>Busy</translation>
    </message>
    <message>
        <source>外部停止3</source>
        <translation>Ext. stop 3</translation>
    </message>
</context>
<context>
    <name>StatusLight</name>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>开</source>
        <translation>on</translation>
    </message>
    <message>
        <source>关</source>
        <translation>off</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>TcpLink</name>
    <message>
        <source>无效的网络地址: %1 (应为 tcp://主机:端口)</source>
        <translation>Not a network address: %1 (expected tcp://HOST:PORT)</translation>
    </message>
    <message>
        <source>%1 秒内未连上</source>
        <translation>no connection within %1 s</translation>
    </message>
    <message>
        <source>无法连接 %1: %2</source>
        <translation>Cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>与 %1 的连接已断开</source>
        <translation>The connection to %1 was lost</translation>
    </message>
    <message>
        <source>%1 未连接</source>
        <translation>%1 is not connected</translation>
    </message>
</context>
<context>
    <name>TransactionModel</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>节点</source>
        <translation>Node</translation>
    </message>
    <message>
        <source>功能</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>寄存器</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Values</translation>
    </message>
    <message>
        <source>应答 ms</source>
        <translation>Reply ms</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>≈: 应答时间按字节数和波特率估算 (字节成批到达)</source>
        <translation>≈: the reply time is estimated from the byte count and the baud rate (the bytes came in batches)</translation>
    </message>
</context>
<context>
    <name>UrgentLane</name>
    <message>
        <source>启动之后点击了停止, 启动的其余帧未发送</source>
        <translation>stop clicked after the start; the rest of the start was not sent</translation>
    </message>
</context>
<context>
    <name>XQT518NW</name>
    <message>
        <source>节点号超出范围 (0..255): %1</source>
        <translation>Node id out of range (0..255): %1</translation>
    </message>
    <message>
        <source>节点 %1 的寄存器 %2 无有效应答</source>
        <translation>No valid reply from node %1 for register %2</translation>
    </message>
    <message>
        <source>%1 超出范围 (0..65535): %2</source>
        <translation>%1 out of range (0..65535): %2</translation>
    </message>
    <message>
        <source>%1 超出范围 (-2147483648..2147483647): %2</source>
        <translation>%1 out of range (-2147483648..2147483647): %2</translation>
    </message>
    <message>
        <source>%1 超出范围 (0..2147483647): %2</source>
        <translation>%1 out of range (0..2147483647): %2</translation>
    </message>
    <message>
        <source>%1 超出范围 (0..4294967295): %2</source>
        <translation>%1 out of range (0..4294967295): %2</translation>
    </message>
    <message>
        <source>节点 %1 未应答寄存器 %2 的写入 (预期如此)</source>
        <translation>Node %1 did not answer the write of register %2 (as expected)</translation>
    </message>
    <message>
        <source>参数 %1 未赋值</source>
        <translation>Parameter %1 has no value</translation>
    </message>
    <message>
        <source>寄存器个数超出范围 (1..125): %1</source>
        <translation>Register count out of range (1..125): %1</translation>
    </message>
    <message>
        <source>写入值超出范围 (0..65535): %1, 寄存器 %2</source>
        <translation>Value to write out of range (0..65535): %1, register %2</translation>
    </message>
    <message>
        <source>寄存器个数超出范围 (1..123): %1</source>
        <translation>Register count out of range (1..123): %1</translation>
    </message>
    <message>
        <source>写入无应答: 节点 %1, 寄存器 %2</source>
        <translation>No reply to a write: node %1, register %2</translation>
    </message>
    <message>
        <source>写入被拒绝: 节点 %1, 寄存器 %2, 异常码 %3</source>
        <translation>Write refused: node %1, register %2, exception code %3</translation>
    </message>
    <message>
        <source>写入应答无效: 节点 %1, 寄存器 %2</source>
        <translation>Invalid reply to a write: node %1, register %2</translation>
    </message>
    <message>
        <source>离线指令值超出范围 (0..65535): %1</source>
        <translation>Offline command value out of range (0..65535): %1</translation>
    </message>
    <message>
        <source>离线指令选项超出范围 (0..255): %1</source>
        <translation>Offline command option out of range (0..255): %1</translation>
    </message>
    <message>
        <source>离线指令字母无效: &quot;%1&quot;</source>
        <translation>Invalid offline command letter: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>节点 %1 拒绝了寄存器 %2 的读取: 异常 %3 (%4)</source>
        <translation>Node %1 refused the read of register %2: exception %3 (%4)</translation>
    </message>
    <message>
        <source>节点 %1 对寄存器 %2 的应答 CRC 错误</source>
        <translation>The reply of node %1 for register %2 has a CRC error</translation>
    </message>
    <message>
        <source>节点 %1 对寄存器 %2 的应答与请求不符</source>
        <translation>The reply of node %1 for register %2 does not match the request</translation>
    </message>
</context>
</TS>
