<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ApplicationDelegate</name>
    <message>
        <source>Language settings will be applied after restarting. Do you want to restart application now?</source>
        <translation>Language settings will be applied after restarting. Do you want to restart application now?</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>No</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>Yes</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Add Files...</source>
        <translation>&amp;Add Files...</translation>
    </message>
    <message>
        <source>View &amp;Details</source>
        <translation>View &amp;Details</translation>
    </message>
    <message>
        <source>&amp;Close Window</source>
        <translation>&amp;Close Window</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>&amp;Manage Profiles...</source>
        <translation>&amp;Manage Profiles...</translation>
    </message>
    <message>
        <source>File &amp;Preferences...</source>
        <translation>File &amp;Preferences...</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Slimdoc Davodid &amp;Help</source>
        <translation>Slimdoc Davodid &amp;Help</translation>
    </message>
    <message>
        <source>&amp;Contact Support</source>
        <translation>&amp;Contact Support</translation>
    </message>
    <message>
        <source>Check for &amp;Updates...</source>
        <translation>Check for &amp;Updates...</translation>
    </message>
    <message>
        <source>&amp;About Slimdoc Davodid</source>
        <translation>&amp;About Slimdoc Davodid</translation>
    </message>
</context>
</TS>
