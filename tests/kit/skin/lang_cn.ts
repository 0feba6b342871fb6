<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>dlg_main</name>
    <message><source>Upgrade</source><translation>升级</translation></message>
    <message><source>Disconnected</source><translation>未连接</translation></message>
    <message><source>Close</source><translation>关闭</translation></message>
    <message><source>Firmware</source><translation>固件</translation></message>
    <message><source>Speed</source><translation>速度</translation></message>
    <message><source>Name</source><translation>名称</translation></message>
</context>
<context>
    <name>dlg_profile</name>
    <message><source>Mode</source><translation>模式</translation></message>
</context>
<context>
    <name>menu_more</name>
    <message><source>Firmware update</source><translation>固件升级</translation></message>
    <message><source>Language</source><translation>语言</translation></message>
    <message><source>Exit</source><translation>退出</translation></message>
</context>
<context>
    <name></name>
    <message><source>Firmware upgrade</source><translation>固件升级程序</translation></message>
    <message><source>Upgrade completed</source><translation>升级完成</translation></message>
    <message><source>Please insert USB device</source><translation>请插入USB设备</translation></message>
    <message><source>Warning!</source><translation>警告！</translation></message>
    <message><source>OK</source><translation>确定</translation></message>
    <message><source>Cancel</source><translation>取消</translation></message>
</context>
</TS>
