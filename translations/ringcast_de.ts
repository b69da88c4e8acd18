<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>FirstRunNotice</name>
    <message>
        <source>Ringcast is running</source>
        <translation>Ringcast läuft</translation>
    </message>
    <message>
        <source>Press %1 or shake the mouse to find the pointer.</source>
        <extracomment>%1 is the hotkey as the desktop names its keys, such as Ctrl+Alt+M.</extracomment>
        <translation>Drücken Sie %1 oder schütteln Sie die Maus, um den Mauszeiger zu finden.</translation>
    </message>
    <message>
        <source>Press %1 to find the pointer.</source>
        <extracomment>%1 is the hotkey as the desktop names its keys, such as Ctrl+Alt+M.</extracomment>
        <translation>Drücken Sie %1, um den Mauszeiger zu finden.</translation>
    </message>
    <message>
        <source>Shake the mouse to find the pointer.</source>
        <translation>Schütteln Sie die Maus, um den Mauszeiger zu finden.</translation>
    </message>
    <message>
        <source>No hotkey is set and the mouse shake is off.</source>
        <translation>Es ist kein Tastenkürzel festgelegt, und das Schütteln der Maus ist ausgeschaltet.</translation>
    </message>
    <message>
        <source>To change this, open “Ringcast Settings” in the applications menu or run “ringcast --settings”.</source>
        <translation>Ändern können Sie das unter „Ringcast-Einstellungen“ im Anwendungsmenü oder mit „ringcast --settings“.</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Ringcast Settings</source>
        <translation>Ringcast-Einstellungen</translation>
    </message>
    <message>
        <source>Max Radius:</source>
        <extracomment>The largest size the animation reaches around the pointer, in pixels.</extracomment>
        <translation>Maximaler Radius:</translation>
    </message>
    <message>
        <source>Animation Speed:</source>
        <translation>Animationsgeschwindigkeit:</translation>
    </message>
    <message>
        <source>White</source>
        <extracomment>A colour of the rings, an item of the list &quot;Ring Color:&quot;.</extracomment>
        <translation>Weiß</translation>
    </message>
    <message>
        <source>Red</source>
        <extracomment>A colour of the rings, an item of the list &quot;Ring Color:&quot;.</extracomment>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Rainbow</source>
        <extracomment>The rings in changing colours of the rainbow.</extracomment>
        <translation>Regenbogen</translation>
    </message>
    <message>
        <source>Ring Color:</source>
        <translation>Ringfarbe:</translation>
    </message>
    <message>
        <source>Size (%):</source>
        <extracomment>How large the animation is drawn, in percent of its normal size.</extracomment>
        <translation>Größe (%):</translation>
    </message>
    <message>
        <source>Enable Animation</source>
        <extracomment>When off, nothing plays at all, whatever would start it.</extracomment>
        <translation>Animation aktivieren</translation>
    </message>
    <message>
        <source>Enable Shake Trigger</source>
        <translation>Auslösen durch Schütteln aktivieren</translation>
    </message>
    <message>
        <source>Shake Distance (px):</source>
        <translation>Schüttelweite (px):</translation>
    </message>
    <message>
        <source>Shake Window (ms):</source>
        <extracomment>A span of time (milliseconds) in which the strokes of a shake must fall; no window on screen.</extracomment>
        <translation>Höchstdauer des Schüttelns (ms):</translation>
    </message>
    <message>
        <source>Required Alternations:</source>
        <extracomment>How many times the mouse must change direction (left, right) to count as a shake.</extracomment>
        <translation>Erforderliche Richtungswechsel:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Hotkey:</source>
        <translation>Tastenkürzel:</translation>
    </message>
    <message>
        <source>Clear</source>
        <extracomment>A button beside the hotkey: removes the hotkey, so none is set.</extracomment>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Double-Tap Ctrl</source>
        <extracomment>Pressing and releasing the Ctrl key twice quickly; name the key as the desktop does.</extracomment>
        <translation>Strg zweimal antippen</translation>
    </message>
    <message>
        <source>Ignore Shake While Dragging</source>
        <extracomment>Any mouse button held down counts, not only a drag and drop.</extracomment>
        <translation>Schütteln bei gedrückter Maustaste ignorieren</translation>
    </message>
    <message>
        <source>Ignore Shake In Full Screen</source>
        <translation>Schütteln im Vollbild ignorieren</translation>
    </message>
    <message>
        <source>Programs Without Shake:</source>
        <extracomment>The programs over whose windows a shake plays nothing.</extracomment>
        <translation>Vom Schütteln ausgenommene Programme:</translation>
    </message>
    <message>
        <source>Comma-separated window classes</source>
        <translation>Fensterklassen, durch Kommas getrennt</translation>
    </message>
    <message>
        <source>Effect:</source>
        <translation>Effekt:</translation>
    </message>
    <message>
        <source>Random</source>
        <extracomment>An item of the list "Effect:": one of the effects, chosen anew now and then.</extracomment>
        <translation>Zufällig</translation>
    </message>
    <message>
        <source>Rings</source>
        <extracomment>An item of the list "Effect:": contracting rings.</extracomment>
        <translation>Ringe</translation>
    </message>
    <message>
        <source>Burst</source>
        <extracomment>An item of the list "Effect:": small discs flying out.</extracomment>
        <translation>Funkenregen</translation>
    </message>
    <message>
        <source>Fountain</source>
        <extracomment>An item of the list "Effect:": small stars thrown up that fall back.</extracomment>
        <translation>Fontäne</translation>
    </message>
    <message>
        <source>Contrast Outline</source>
        <extracomment>A thin dark or light edge along the rings and particles, so they show on any background.</extracomment>
        <translation>Kontrastrand</translation>
    </message>
    <message>
        <source>Follow Pointer</source>
        <extracomment>The effect moves with the mouse pointer while it plays.</extracomment>
        <translation>Dem Zeiger folgen</translation>
    </message>
    <message>
        <source>Reduced Motion:</source>
        <extracomment>A still ring instead of moving effects, for people whom motion troubles.</extracomment>
        <translation>Weniger Bewegung:</translation>
    </message>
    <message>
        <source>As the Desktop Says</source>
        <extracomment>An item of the list "Reduced Motion:": the desktop's own accessibility setting decides.</extracomment>
        <translation>Wie die Arbeitsumgebung</translation>
    </message>
    <message>
        <source>Always</source>
        <extracomment>An item of the list "Reduced Motion:": always a still ring, no motion.</extracomment>
        <translation>Immer</translation>
    </message>
    <message>
        <source>Never</source>
        <extracomment>An item of the list "Reduced Motion:": always the moving effects.</extracomment>
        <translation>Nie</translation>
    </message>
    <message>
        <source>Try</source>
        <extracomment>Plays the effect with the values shown, before they are saved.</extracomment>
        <translation>Ausprobieren</translation>
    </message>
</context>
</TS>
