<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name></name>
    <message>
        <source>The skin is damaged: %1 is missing or cannot be loaded. Please reinstall the program.</source>
        <translation>The skin is damaged: %1 is missing or cannot be loaded. Please reinstall the program.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Please update to the latest firmware to use</source>
        <translation>Please update to the latest firmware to use</translation>
    </message>
    <message>
        <source>The firmware is already the latest version and no upgrade is required.</source>
        <translation>The firmware is already the latest version and no upgrade is required.</translation>
    </message>
    <message>
        <source>Please insert USB device</source>
        <translation>Please insert USB device</translation>
    </message>
    <message>
        <source>All settings will be restored, are you sure you want to continue?</source>
        <translation>All settings will be restored, are you sure you want to continue?</translation>
    </message>
    <message>
        <source>The firmware updater could not be started.</source>
        <translation>The firmware updater could not be started.</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>: </source>
        <translation>: </translation>
    </message>
    <message>
        <source>Earlier version</source>
        <translation>Earlier version</translation>
    </message>
    <message>
        <source>Insufficient space, please delete the record button first</source>
        <translation>Insufficient space, please delete the record button first</translation>
    </message>
    <message>
        <source>Insufficient space, please delete the record button first.</source>
        <translation>Insufficient space, please delete the record button first.</translation>
    </message>
    <message>
        <source>The macros could not be saved; the file keeps its earlier content.</source>
        <translation>The macros could not be saved; the file keeps its earlier content.</translation>
    </message>
    <message>
        <source>The keyboard did not accept the assignment. Please try again.</source>
        <translation>The keyboard did not accept the assignment. Please try again.</translation>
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
        <translation>Show the program in Chinese</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>Show the program in English</source>
        <translation>Show the program in English</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>More</source>
        <translation>More</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>Maximise</source>
        <translation>Maximise</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Keyboard</source>
        <translation>Keyboard</translation>
    </message>
    <message>
        <source>Functions</source>
        <translation>Functions</translation>
    </message>
    <message>
        <source>Lighting</source>
        <translation>Lighting</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>Profiles</translation>
    </message>
    <message>
        <source>Profile 1</source>
        <translation>Profile 1</translation>
    </message>
    <message>
        <source>Profile 2</source>
        <translation>Profile 2</translation>
    </message>
    <message>
        <source>Profile 3</source>
        <translation>Profile 3</translation>
    </message>
    <message>
        <source>Key assignment</source>
        <translation>Key assignment</translation>
    </message>
    <message>
        <source>Click a key of the picture to give it a macro, a key combination, another key or a media key. Keys that hold an assignment are marked.</source>
        <translation>Click a key of the picture to give it a macro, a key combination, another key or a media key. Keys that hold an assignment are marked.</translation>
    </message>
    <message>
        <source>Profile on the keyboard</source>
        <translation>Profile on the keyboard</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>Restore factory settings</source>
        <translation>Restore factory settings</translation>
    </message>
</context>
<context>
    <name>dlg_profile</name>
    <message>
        <source>Lighting mode</source>
        <translation>Lighting mode</translation>
    </message>
    <message>
        <source>Profile 1 lighting mode</source>
        <translation>Profile 1 lighting mode</translation>
    </message>
    <message>
        <source>Wave</source>
        <translation>Wave</translation>
    </message>
    <message>
        <source>Static</source>
        <translation>Static</translation>
    </message>
    <message>
        <source>Breathing</source>
        <translation>Breathing</translation>
    </message>
    <message>
        <source>Ripple</source>
        <translation>Ripple</translation>
    </message>
    <message>
        <source>Music rhythm</source>
        <translation>Music rhythm</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Slow</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>Profile 1 speed</source>
        <translation>Profile 1 speed</translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Dim</source>
        <translation>Dim</translation>
    </message>
    <message>
        <source>Profile 1 brightness</source>
        <translation>Profile 1 brightness</translation>
    </message>
    <message>
        <source>Bright</source>
        <translation>Bright</translation>
    </message>
    <message>
        <source>Profile 2 lighting mode</source>
        <translation>Profile 2 lighting mode</translation>
    </message>
    <message>
        <source>Spectrum cycle</source>
        <translation>Spectrum cycle</translation>
    </message>
    <message>
        <source>Reactive</source>
        <translation>Reactive</translation>
    </message>
    <message>
        <source>Raindrops</source>
        <translation>Raindrops</translation>
    </message>
    <message>
        <source>Snake</source>
        <translation>Snake</translation>
    </message>
    <message>
        <source>Starlight</source>
        <translation>Starlight</translation>
    </message>
    <message>
        <source>Flowing colours</source>
        <translation>Flowing colours</translation>
    </message>
    <message>
        <source>Gradient</source>
        <translation>Gradient</translation>
    </message>
    <message>
        <source>Two-tone</source>
        <translation>Two-tone</translation>
    </message>
    <message>
        <source>Heartbeat</source>
        <translation>Heartbeat</translation>
    </message>
    <message>
        <source>Profile 2 speed</source>
        <translation>Profile 2 speed</translation>
    </message>
    <message>
        <source>Profile 2 brightness</source>
        <translation>Profile 2 brightness</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>Purple</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>White</source>
        <translation>White</translation>
    </message>
    <message>
        <source>Profile 3 lighting mode</source>
        <translation>Profile 3 lighting mode</translation>
    </message>
    <message>
        <source>Rainbow breathing</source>
        <translation>Rainbow breathing</translation>
    </message>
    <message>
        <source>Rainbow ripple</source>
        <translation>Rainbow ripple</translation>
    </message>
    <message>
        <source>Reactive rainbow</source>
        <translation>Reactive rainbow</translation>
    </message>
    <message>
        <source>Fireworks</source>
        <translation>Fireworks</translation>
    </message>
    <message>
        <source>Whirlpool</source>
        <translation>Whirlpool</translation>
    </message>
    <message>
        <source>Cross</source>
        <translation>Cross</translation>
    </message>
    <message>
        <source>Aurora</source>
        <translation>Aurora</translation>
    </message>
    <message>
        <source>Static rainbow</source>
        <translation>Static rainbow</translation>
    </message>
    <message>
        <source>Gaming keys</source>
        <translation>Gaming keys</translation>
    </message>
    <message>
        <source>Arrow keys</source>
        <translation>Arrow keys</translation>
    </message>
    <message>
        <source>Letter keys</source>
        <translation>Letter keys</translation>
    </message>
    <message>
        <source>Meteor</source>
        <translation>Meteor</translation>
    </message>
    <message>
        <source>Profile 3 speed</source>
        <translation>Profile 3 speed</translation>
    </message>
    <message>
        <source>Profile 3 brightness</source>
        <translation>Profile 3 brightness</translation>
    </message>
</context>
<context>
    <name>menu_more</name>
    <message>
        <source>Firmware update</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>menu_tray</name>
    <message>
        <source>Firmware update</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
</context>
</TS>
