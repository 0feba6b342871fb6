<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>dlg_main</name>
    <message><source>Firmware upgrade</source><translation>固件升级</translation></message>
    <message><source>Firmware %1</source><translation>固件 %1</translation></message>
    <message><source>close</source><translation>关闭</translation></message>
    <message><source>The device is connected, please click the &quot;Upgrade&quot; button to upgrade</source><translation>设备已连接，请点击“升级”按钮进行升级</translation></message>
    <message><source>Upgrade progress</source><translation>升级进度</translation></message>
    <message><source>Disconnected</source><translation>未连接</translation></message>
    <message><source>Connected</source><translation>已连接</translation></message>
    <message><source>Upgrade</source><translation>升级</translation></message>
    <message><source>Upgrading...</source><translation>升级中...</translation></message>
    <message><source>Ok</source><translation>完成</translation></message>
    <message><source>Cancel</source><translation>取消</translation></message>
</context>
<context>
    <name></name>
    <message><source>The skin is damaged: %1 is missing or cannot be loaded. Please reinstall the program.</source><translation>界面皮肤已损坏：%1 缺失或无法加载。请重新安装本程序。</translation></message>
    <message><source>The device is disconnected, please insert the usb device</source><translation>设备未连接，请插入USB设备</translation></message>
    <message><source>The device is connected, please click the &quot;Upgrade&quot; button to start the upgrade.</source><translation>设备已连接，请点击“升级”按钮开始升级。</translation></message>
    <message><source>Upgrade completed</source><translation>升级完成</translation></message>
    <message><source>Loading firmware</source><translation>正在加载固件</translation></message>
    <message><source>Failed to load firmware</source><translation>加载固件失败</translation></message>
    <message><source>Restart the chip, please don&apos;t power off and unplug usb</source><translation>正在重启芯片，请勿断电或拔出USB</translation></message>
    <message><source>Restart chip failed</source><translation>重启芯片失败</translation></message>
    <message><source>Erasing firmware, please don&apos;t power off and unplug usb</source><translation>正在擦除固件，请勿断电或拔出USB</translation></message>
    <message><source>Start upgrading firmware</source><translation>开始升级固件</translation></message>
    <message><source>Upgrading firmware, please don&apos;t power off and unplug usb.</source><translation>正在升级固件，请勿断电或拔出USB。</translation></message>
    <message><source>The upgrade failed. Please re-plug the usb device to try again.</source><translation>升级失败，请重新插拔USB设备后再试。</translation></message>
    <message><source>Another upgrade is running. Please wait until it has finished.</source><translation>另一个升级正在进行，请等待其结束。</translation></message>
    <message><source>The restart into the loader failed: %1</source><translation>重启进入升级模式失败：%1</translation></message>
    <message><source>Image report %1 of %2 failed: %3</source><translation>固件数据包 %1/%2 发送失败：%3</translation></message>
    <message><source>the keyboard was removed</source><translation>键盘已被拔出</translation></message>
    <message><source>the keyboard was unplugged during the upgrade; its loader waits for a new one</source><translation>升级过程中键盘曾被拔出，其升级模式正在等待新的升级</translation></message>
    <message><source>the keyboard is not open</source><translation>键盘未打开</translation></message>
    <message><source>the keyboard did not accept the report</source><translation>键盘未接受数据包</translation></message>
    <message><source>The firmware image was not found in the updater. Please reinstall the updater.</source><translation>升级程序中没有找到固件，请重新安装升级程序。</translation></message>
    <message><source>The firmware image in the updater could not be loaded. Please reinstall the updater.</source><translation>无法加载升级程序中的固件，请重新安装升级程序。</translation></message>
    <message><source>The size of the firmware image in the updater could not be read. Please reinstall the updater.</source><translation>无法读取升级程序中固件的大小，请重新安装升级程序。</translation></message>
    <message><source>Please insert USB device</source><translation>请插入USB设备</translation></message>
    <message><source>Upgrading, can&apos;t quit</source><translation>正在升级，无法退出</translation></message>
    <message><source>Warning!</source><translation>警告！</translation></message>
    <message><source>OK</source><translation>确定</translation></message>
</context>
</TS>
