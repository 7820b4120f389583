<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>RequestService</name>
    <message>
        <source>错误: </source>
        <translation>Error: </translation>
    </message>
    <message>
        <source>串口未连接</source>
        <translation>The serial port is not connected</translation>
    </message>
</context>
<context>
    <name>CommandSetFile</name>
    <message>
        <source>文件头不匹配，可能不是有效的cmds文件。</source>
        <translation>The file header does not match; this may not be a valid cmds file.</translation>
    </message>
</context>
</TS>
