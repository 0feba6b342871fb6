<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>macro</name>
    <message>
        <source>Assign key</source>
        <translation>Assign key</translation>
    </message>
    <message>
        <source>Key being assigned</source>
        <translation>Key being assigned</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Kind of assignment</source>
        <translation>Kind of assignment</translation>
    </message>
    <message>
        <source>Macro</source>
        <translation>Macro</translation>
    </message>
    <message>
        <source>Macro groups</source>
        <translation>Macro groups</translation>
    </message>
    <message>
        <source>Add a group</source>
        <translation>Add a group</translation>
    </message>
    <message>
        <source>Add group</source>
        <translation>Add group</translation>
    </message>
    <message>
        <source>Delete the selected group</source>
        <translation>Delete the selected group</translation>
    </message>
    <message>
        <source>Delete group</source>
        <translation>Delete group</translation>
    </message>
    <message>
        <source>Import groups from a file</source>
        <translation>Import groups from a file</translation>
    </message>
    <message>
        <source>Import groups</source>
        <translation>Import groups</translation>
    </message>
    <message>
        <source>Export the selected groups to a file</source>
        <translation>Export the selected groups to a file</translation>
    </message>
    <message>
        <source>Export groups</source>
        <translation>Export groups</translation>
    </message>
    <message>
        <source>Double-click a group to rename it</source>
        <translation>Double-click a group to rename it</translation>
    </message>
    <message>
        <source>Key events</source>
        <translation>Key events</translation>
    </message>
    <message>
        <source>Move the selected event up</source>
        <translation>Move the selected event up</translation>
    </message>
    <message>
        <source>Move event up</source>
        <translation>Move event up</translation>
    </message>
    <message>
        <source>Move the selected event down</source>
        <translation>Move the selected event down</translation>
    </message>
    <message>
        <source>Move event down</source>
        <translation>Move event down</translation>
    </message>
    <message>
        <source>Delete the selected event</source>
        <translation>Delete the selected event</translation>
    </message>
    <message>
        <source>Delete event</source>
        <translation>Delete event</translation>
    </message>
    <message>
        <source>Delete all events of the group</source>
        <translation>Delete all events of the group</translation>
    </message>
    <message>
        <source>Clear events</source>
        <translation>Clear events</translation>
    </message>
    <message>
        <source>Start record</source>
        <translation>Start record</translation>
    </message>
    <message>
        <source>Record keys</source>
        <translation>Record keys</translation>
    </message>
    <message>
        <source>Record the keys you type into the selected group</source>
        <translation>Record the keys you type into the selected group</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>Repeat count</source>
        <translation>Repeat count</translation>
    </message>
    <message>
        <source>times</source>
        <translation>times</translation>
    </message>
    <message>
        <source>Delay</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>Real delay</source>
        <translation>Real delay</translation>
    </message>
    <message>
        <source>Record real delays</source>
        <translation>Record real delays</translation>
    </message>
    <message>
        <source>No delay</source>
        <translation>No delay</translation>
    </message>
    <message>
        <source>Record no delays</source>
        <translation>Record no delays</translation>
    </message>
    <message>
        <source>Fixed delay</source>
        <translation>Fixed delay</translation>
    </message>
    <message>
        <source>Record a fixed delay</source>
        <translation>Record a fixed delay</translation>
    </message>
    <message>
        <source>Fixed delay in milliseconds</source>
        <translation>Fixed delay in milliseconds</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>Single key</source>
        <translation>Single key</translation>
    </message>
    <message>
        <source>Press the key that this key is to send.</source>
        <translation>Press the key that this key is to send.</translation>
    </message>
    <message>
        <source>Captured key</source>
        <translation>Captured key</translation>
    </message>
    <message>
        <source>The key you press is captured and is not typed anywhere.</source>
        <translation>The key you press is captured and is not typed anywhere.</translation>
    </message>
    <message>
        <source>Media key</source>
        <translation>Media key</translation>
    </message>
    <message>
        <source>The key sends this media key:</source>
        <translation>The key sends this media key:</translation>
    </message>
    <message>
        <source>Function key</source>
        <translation>Function key</translation>
    </message>
    <message>
        <source>The key sends this key combination:</source>
        <translation>The key sends this key combination:</translation>
    </message>
    <message>
        <source>Delete assignment</source>
        <translation>Delete assignment</translation>
    </message>
    <message>
        <source>Remove this key&apos;s assignment from the keyboard</source>
        <translation>Remove this key's assignment from the keyboard</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Close and keep the keyboard as it is</source>
        <translation>Close and keep the keyboard as it is</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Write the assignment into the keyboard</source>
        <translation>Write the assignment into the keyboard</translation>
    </message>
    <message>
        <source>Stop record</source>
        <translation>Stop record</translation>
    </message>
    <message>
        <source>Macro groups (*.xml)</source>
        <translation>Macro groups (*.xml)</translation>
    </message>
    <message>
        <source>Import macro groups</source>
        <translation>Import macro groups</translation>
    </message>
    <message>
        <source>Export macro groups</source>
        <translation>Export macro groups</translation>
    </message>
    <message>
        <source>There are no macro groups to export.</source>
        <translation>There are no macro groups to export.</translation>
    </message>
    <message>
        <source>Select a macro group, or add one with &quot;+&quot;, before recording.</source>
        <translation>Select a macro group, or add one with &quot;+&quot;, before recording.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Delay (ms)</source>
        <translation>Delay (ms)</translation>
    </message>
    <message>
        <source>Key down</source>
        <translation>Key down</translation>
    </message>
    <message>
        <source>Key up</source>
        <translation>Key up</translation>
    </message>
    <message>
        <source>The macro groups could not be written to %1: %2</source>
        <translation>The macro groups could not be written to %1: %2</translation>
    </message>
    <message>
        <source>%1 could not be opened: %2</source>
        <translation>%1 could not be opened: %2</translation>
    </message>
    <message>
        <source>%1 is too large for a macro group file (%2 MB at most).</source>
        <translation>%1 is too large for a macro group file (%2 MB at most).</translation>
    </message>
    <message>
        <source>%1 is not a macro group file: no macro groups could be read from it.</source>
        <translation>%1 is not a macro group file: no macro groups could be read from it.</translation>
    </message>
</context>
</TS>
