<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message>
        <source>The skin is damaged: %1 is missing or cannot be loaded. Please reinstall the program.</source>
        <translation>界面皮肤已损坏：%1 缺失或无法加载。请重新安装本程序。</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Please update to the latest firmware to use</source>
        <translation>请升级到最新固件后使用</translation>
    </message>
    <message>
        <source>The firmware is already the latest version and no upgrade is required.</source>
        <translation>固件已是最新版本，无需升级。</translation>
    </message>
    <message>
        <source>Please insert USB device</source>
        <translation>请插入USB设备</translation>
    </message>
    <message>
        <source>All settings will be restored, are you sure you want to continue?</source>
        <translation>所有设置都将恢复，确定要继续吗？</translation>
    </message>
    <message>
        <source>The firmware updater could not be started.</source>
        <translation>无法启动固件升级程序。</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>已连接</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>固件</translation>
    </message>
    <message>
        <source>: </source>
        <translation>：</translation>
    </message>
    <message>
        <source>Earlier version</source>
        <translation>早期版本</translation>
    </message>
    <message>
        <source>Insufficient space, please delete the record button first</source>
        <translation>空间不足，请先删除已录制的按键</translation>
    </message>
    <message>
        <source>Insufficient space, please delete the record button first.</source>
        <translation>空间不足，请先删除已录制的按键。</translation>
    </message>
    <message>
        <source>The macros could not be saved; the file keeps its earlier content.</source>
        <translation>无法保存宏；文件保留原来的内容。</translation>
    </message>
    <message>
        <source>The keyboard did not accept the assignment. Please try again.</source>
        <translation>键盘没有接受这项设置，请重试。</translation>
    </message>
</context>
<context>
    <name>dlg_main</name>
    <message>
        <source>Kestrava</source>
        <translation>Kestrava</translation>
    </message>
    <message>
        <source>Show the program in Chinese</source>
        <translation>以中文显示程序</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>Show the program in English</source>
        <translation>以英文显示程序</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英文</translation>
    </message>
    <message>
        <source>More</source>
        <translation>更多</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隐藏</translation>
    </message>
    <message>
        <source>Maximise</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Keyboard</source>
        <translation>键盘</translation>
    </message>
    <message>
        <source>Functions</source>
        <translation>功能</translation>
    </message>
    <message>
        <source>Lighting</source>
        <translation>灯光</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>配置</translation>
    </message>
    <message>
        <source>Profile 1</source>
        <translation>配置 1</translation>
    </message>
    <message>
        <source>Profile 2</source>
        <translation>配置 2</translation>
    </message>
    <message>
        <source>Profile 3</source>
        <translation>配置 3</translation>
    </message>
    <message>
        <source>Key assignment</source>
        <translation>按键设置</translation>
    </message>
    <message>
        <source>Click a key of the picture to give it a macro, a key combination, another key or a media key. Keys that hold an assignment are marked.</source>
        <translation>点击图中的按键，为它设置宏、组合键、其他按键或多媒体键。已设置的按键会被标记。</translation>
    </message>
    <message>
        <source>Profile on the keyboard</source>
        <translation>键盘当前配置</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>Restore factory settings</source>
        <translation>恢复出厂设置</translation>
    </message>
</context>
<context>
    <name>dlg_profile</name>
    <message>
        <source>Lighting mode</source>
        <translation>灯光模式</translation>
    </message>
    <message>
        <source>Profile 1 lighting mode</source>
        <translation>配置 1 灯光模式</translation>
    </message>
    <message>
        <source>Wave</source>
        <translation>波浪</translation>
    </message>
    <message>
        <source>Static</source>
        <translation>常亮</translation>
    </message>
    <message>
        <source>Breathing</source>
        <translation>呼吸</translation>
    </message>
    <message>
        <source>Ripple</source>
        <translation>涟漪</translation>
    </message>
    <message>
        <source>Music rhythm</source>
        <translation>音乐律动</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>速度</translation>
    </message>
    <message>
        <source>Slow</source>
        <translation>慢</translation>
    </message>
    <message>
        <source>Profile 1 speed</source>
        <translation>配置 1 速度</translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>快</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Dim</source>
        <translation>暗</translation>
    </message>
    <message>
        <source>Profile 1 brightness</source>
        <translation>配置 1 亮度</translation>
    </message>
    <message>
        <source>Bright</source>
        <translation>亮</translation>
    </message>
    <message>
        <source>Profile 2 lighting mode</source>
        <translation>配置 2 灯光模式</translation>
    </message>
    <message>
        <source>Spectrum cycle</source>
        <translation>光谱循环</translation>
    </message>
    <message>
        <source>Reactive</source>
        <translation>按键反应</translation>
    </message>
    <message>
        <source>Raindrops</source>
        <translation>雨滴</translation>
    </message>
    <message>
        <source>Snake</source>
        <translation>贪吃蛇</translation>
    </message>
    <message>
        <source>Starlight</source>
        <translation>星光</translation>
    </message>
    <message>
        <source>Flowing colours</source>
        <translation>流光</translation>
    </message>
    <message>
        <source>Gradient</source>
        <translation>渐变</translation>
    </message>
    <message>
        <source>Two-tone</source>
        <translation>双色</translation>
    </message>
    <message>
        <source>Heartbeat</source>
        <translation>心跳</translation>
    </message>
    <message>
        <source>Profile 2 speed</source>
        <translation>配置 2 速度</translation>
    </message>
    <message>
        <source>Profile 2 brightness</source>
        <translation>配置 2 亮度</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>颜色</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>红</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>绿</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>蓝</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>黄</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>青</translation>
    </message>
    <message>
        <source>Purple</source>
        <translation>紫</translation>
    </message>
    <message>
        <source>White</source>
        <translation>白</translation>
    </message>
    <message>
        <source>Profile 3 lighting mode</source>
        <translation>配置 3 灯光模式</translation>
    </message>
    <message>
        <source>Rainbow breathing</source>
        <translation>彩虹呼吸</translation>
    </message>
    <message>
        <source>Rainbow ripple</source>
        <translation>彩虹涟漪</translation>
    </message>
    <message>
        <source>Reactive rainbow</source>
        <translation>彩虹按键反应</translation>
    </message>
    <message>
        <source>Fireworks</source>
        <translation>烟花</translation>
    </message>
    <message>
        <source>Whirlpool</source>
        <translation>漩涡</translation>
    </message>
    <message>
        <source>Cross</source>
        <translation>十字</translation>
    </message>
    <message>
        <source>Aurora</source>
        <translation>极光</translation>
    </message>
    <message>
        <source>Static rainbow</source>
        <translation>彩虹常亮</translation>
    </message>
    <message>
        <source>Gaming keys</source>
        <translation>游戏按键</translation>
    </message>
    <message>
        <source>Arrow keys</source>
        <translation>方向键</translation>
    </message>
    <message>
        <source>Letter keys</source>
        <translation>字母键</translation>
    </message>
    <message>
        <source>Meteor</source>
        <translation>流星</translation>
    </message>
    <message>
        <source>Profile 3 speed</source>
        <translation>配置 3 速度</translation>
    </message>
    <message>
        <source>Profile 3 brightness</source>
        <translation>配置 3 亮度</translation>
    </message>
</context>
<context>
    <name>menu_more</name>
    <message>
        <source>Firmware update</source>
        <translation>固件升级</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
</context>
<context>
    <name>menu_tray</name>
    <message>
        <source>Firmware update</source>
        <translation>固件升级</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
</context>
</TS>
