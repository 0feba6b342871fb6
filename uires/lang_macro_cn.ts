<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>macro</name>
    <message>
        <source>Assign key</source>
        <translation>设置按键</translation>
    </message>
    <message>
        <source>Key being assigned</source>
        <translation>正在设置的按键</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>还原</translation>
    </message>
    <message>
        <source>Kind of assignment</source>
        <translation>设置类型</translation>
    </message>
    <message>
        <source>Macro</source>
        <translation>宏</translation>
    </message>
    <message>
        <source>Macro groups</source>
        <translation>宏分组</translation>
    </message>
    <message>
        <source>Add a group</source>
        <translation>添加分组</translation>
    </message>
    <message>
        <source>Add group</source>
        <translation>添加分组</translation>
    </message>
    <message>
        <source>Delete the selected group</source>
        <translation>删除所选分组</translation>
    </message>
    <message>
        <source>Delete group</source>
        <translation>删除分组</translation>
    </message>
    <message>
        <source>Import groups from a file</source>
        <translation>从文件导入分组</translation>
    </message>
    <message>
        <source>Import groups</source>
        <translation>导入分组</translation>
    </message>
    <message>
        <source>Export the selected groups to a file</source>
        <translation>将所选分组导出到文件</translation>
    </message>
    <message>
        <source>Export groups</source>
        <translation>导出分组</translation>
    </message>
    <message>
        <source>Double-click a group to rename it</source>
        <translation>双击分组可重命名</translation>
    </message>
    <message>
        <source>Key events</source>
        <translation>按键事件</translation>
    </message>
    <message>
        <source>Move the selected event up</source>
        <translation>上移所选事件</translation>
    </message>
    <message>
        <source>Move event up</source>
        <translation>上移事件</translation>
    </message>
    <message>
        <source>Move the selected event down</source>
        <translation>下移所选事件</translation>
    </message>
    <message>
        <source>Move event down</source>
        <translation>下移事件</translation>
    </message>
    <message>
        <source>Delete the selected event</source>
        <translation>删除所选事件</translation>
    </message>
    <message>
        <source>Delete event</source>
        <translation>删除事件</translation>
    </message>
    <message>
        <source>Delete all events of the group</source>
        <translation>删除分组中的全部事件</translation>
    </message>
    <message>
        <source>Clear events</source>
        <translation>清空事件</translation>
    </message>
    <message>
        <source>Start record</source>
        <translation>开始录制</translation>
    </message>
    <message>
        <source>Record keys</source>
        <translation>录制按键</translation>
    </message>
    <message>
        <source>Record the keys you type into the selected group</source>
        <translation>将您按下的按键录制到所选分组</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>重复</translation>
    </message>
    <message>
        <source>Repeat count</source>
        <translation>重复次数</translation>
    </message>
    <message>
        <source>times</source>
        <translation>次</translation>
    </message>
    <message>
        <source>Delay</source>
        <translation>延时</translation>
    </message>
    <message>
        <source>Real delay</source>
        <translation>实际延时</translation>
    </message>
    <message>
        <source>Record real delays</source>
        <translation>录制实际延时</translation>
    </message>
    <message>
        <source>No delay</source>
        <translation>无延时</translation>
    </message>
    <message>
        <source>Record no delays</source>
        <translation>不录制延时</translation>
    </message>
    <message>
        <source>Fixed delay</source>
        <translation>固定延时</translation>
    </message>
    <message>
        <source>Record a fixed delay</source>
        <translation>使用固定延时</translation>
    </message>
    <message>
        <source>Fixed delay in milliseconds</source>
        <translation>固定延时（毫秒）</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>毫秒</translation>
    </message>
    <message>
        <source>Single key</source>
        <translation>单键</translation>
    </message>
    <message>
        <source>Press the key that this key is to send.</source>
        <translation>请按下此键要发送的按键。</translation>
    </message>
    <message>
        <source>Captured key</source>
        <translation>已捕获的按键</translation>
    </message>
    <message>
        <source>The key you press is captured and is not typed anywhere.</source>
        <translation>您按下的按键会被捕获，不会输入到任何地方。</translation>
    </message>
    <message>
        <source>Media key</source>
        <translation>多媒体键</translation>
    </message>
    <message>
        <source>The key sends this media key:</source>
        <translation>此键发送以下多媒体键：</translation>
    </message>
    <message>
        <source>Function key</source>
        <translation>功能键</translation>
    </message>
    <message>
        <source>The key sends this key combination:</source>
        <translation>此键发送以下组合键：</translation>
    </message>
    <message>
        <source>Delete assignment</source>
        <translation>删除设置</translation>
    </message>
    <message>
        <source>Remove this key&apos;s assignment from the keyboard</source>
        <translation>从键盘上删除此键的设置</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Close and keep the keyboard as it is</source>
        <translation>关闭，键盘保持不变</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Write the assignment into the keyboard</source>
        <translation>将设置写入键盘</translation>
    </message>
    <message>
        <source>Stop record</source>
        <translation>停止录制</translation>
    </message>
    <message>
        <source>Macro groups (*.xml)</source>
        <translation>宏分组 (*.xml)</translation>
    </message>
    <message>
        <source>Import macro groups</source>
        <translation>导入宏分组</translation>
    </message>
    <message>
        <source>Export macro groups</source>
        <translation>导出宏分组</translation>
    </message>
    <message>
        <source>There are no macro groups to export.</source>
        <translation>没有可导出的宏分组。</translation>
    </message>
    <message>
        <source>Select a macro group, or add one with &quot;+&quot;, before recording.</source>
        <translation>请先选择一个宏分组，或用“+”添加一个，再开始录制。</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>代码</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>按键</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>动作</translation>
    </message>
    <message>
        <source>Delay (ms)</source>
        <translation>延时（毫秒）</translation>
    </message>
    <message>
        <source>Key down</source>
        <translation>按下</translation>
    </message>
    <message>
        <source>Key up</source>
        <translation>松开</translation>
    </message>
    <message>
        <source>The macro groups could not be written to %1: %2</source>
        <translation>无法将宏分组写入 %1：%2</translation>
    </message>
    <message>
        <source>%1 could not be opened: %2</source>
        <translation>无法打开 %1：%2</translation>
    </message>
    <message>
        <source>%1 is too large for a macro group file (%2 MB at most).</source>
        <translation>%1 太大，不是宏分组文件（最多 %2 MB）。</translation>
    </message>
    <message>
        <source>%1 is not a macro group file: no macro groups could be read from it.</source>
        <translation>%1 不是宏分组文件：无法从中读取宏分组。</translation>
    </message>
</context>
</TS>
