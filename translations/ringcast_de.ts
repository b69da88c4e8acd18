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
        <source>To change this, right-click “Ringcast” in the applications menu and choose “Settings”, or run “ringcast --settings”.</source>
        <translation>Ändern können Sie das im Anwendungsmenü: Klicken Sie mit der rechten Maustaste auf „Ringcast“ und wählen Sie „Einstellungen“, oder starten Sie „ringcast --settings“.</translation>
    </message>
</context>
<context>
    <name>HotkeyEdit</name>
    <message>
        <source>%1 would take that key from your typing. Hold Ctrl, Alt or Super with it, or choose a key that types nothing (F1 to F35, Pause, Print, Scroll Lock, media keys).</source>
        <translation>%1 würde diese Taste dem Tippen wegnehmen. Halten Sie Strg, Alt oder Super dazu, oder wählen Sie eine Taste, die nichts schreibt (F1 bis F35, Pause, Druck, Rollen, Medientasten).</translation>
    </message>
</context>
<context>
    <name>ShortcutPortal</name>
    <message>
        <source>Find the pointer</source>
        <translation>Den Mauszeiger finden</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>In a Wayland session this works only over X11 (XWayland) windows.</source>
        <translation>In einer Wayland-Sitzung funktioniert dies nur über X11-Fenstern (XWayland).</translation>
    </message>
    <message>
        <source>Ringcast Settings</source>
        <translation>Ringcast-Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Max Radius:</source>
        <extracomment>The largest size the animation reaches around the pointer, in pixels.</extracomment>
        <translation>&amp;Maximaler Radius:</translation>
    </message>
    <message>
        <source>Animation &amp;Speed:</source>
        <translation>An&amp;imationsgeschwindigkeit:</translation>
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
        <source>&amp;Ring Color:</source>
        <translation>Ring&amp;farbe:</translation>
    </message>
    <message>
        <source>Si&amp;ze (%):</source>
        <extracomment>How large the animation is drawn, in percent of its normal size.</extracomment>
        <translation>&amp;Größe (%):</translation>
    </message>
    <message>
        <source>&amp;Enable Animation</source>
        <extracomment>When off, nothing plays at all, whatever would start it.</extracomment>
        <translation>A&amp;nimation aktivieren</translation>
    </message>
    <message>
        <source>Enable S&amp;hake Trigger</source>
        <translation>A&amp;uslösen durch Schütteln aktivieren</translation>
    </message>
    <message>
        <source>Shake &amp;Distance (px):</source>
        <translation>&amp;Schüttelweite (px):</translation>
    </message>
    <message>
        <source>Shake &amp;Window (ms):</source>
        <extracomment>A span of time (milliseconds) in which the strokes of a shake must fall; no window on screen.</extracomment>
        <translation>&amp;Höchstdauer des Schüttelns (ms):</translation>
    </message>
    <message>
        <source>Required A&amp;lternations:</source>
        <extracomment>How many times the mouse must change direction (left, right) to count as a shake.</extracomment>
        <translation>E&amp;rforderliche Richtungswechsel:</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>A&amp;bbrechen</translation>
    </message>
    <message>
        <source>Hot&amp;key:</source>
        <translation>&amp;Tastenkürzel:</translation>
    </message>
    <message>
        <source>Cle&amp;ar</source>
        <extracomment>A button beside the hotkey: removes the hotkey, so none is set.</extracomment>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>Dou&amp;ble-Tap Ctrl</source>
        <extracomment>Pressing and releasing the Ctrl key twice quickly; name the key as the desktop does.</extracomment>
        <translation>Strg &amp;zweimal antippen</translation>
    </message>
    <message>
        <source>Ignore Shake While Dra&amp;gging</source>
        <extracomment>Any mouse button held down counts, not only a drag and drop.</extracomment>
        <translation>S&amp;chütteln bei gedrückter Maustaste ignorieren</translation>
    </message>
    <message>
        <source>Ignore Shake In &amp;Full Screen</source>
        <translation>Schütteln im &amp;Vollbild ignorieren</translation>
    </message>
    <message>
        <source>&amp;Programs Without Shake:</source>
        <extracomment>The programs over whose windows a shake plays nothing.</extracomment>
        <translation>Vom Schütteln ausgenommene &amp;Programme:</translation>
    </message>
    <message>
        <source>Comma-separated window classes</source>
        <translation>Fensterklassen, durch Kommas getrennt</translation>
    </message>
    <message>
        <source>Effec&amp;t:</source>
        <translation>Effe&amp;kt:</translation>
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
        <source>Contrast O&amp;utline</source>
        <extracomment>A thin dark or light edge along the rings and particles, so they show on any background.</extracomment>
        <translation>Kontrast&amp;linie</translation>
    </message>
    <message>
        <source>Follow Po&amp;inter</source>
        <extracomment>The effect moves with the mouse pointer while it plays.</extracomment>
        <translation>&amp;Dem Zeiger folgen</translation>
    </message>
    <message>
        <source>Reduced Motio&amp;n:</source>
        <extracomment>A still ring instead of moving effects, for people whom motion troubles.</extracomment>
        <translation>&amp;Weniger Bewegung:</translation>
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
        <source>Tr&amp;y</source>
        <extracomment>Plays the effect with the values shown, before they are saved.</extracomment>
        <translation>&amp;Ausprobieren</translation>
    </message>
</context>
</TS>
