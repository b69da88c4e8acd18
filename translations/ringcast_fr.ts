<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>FirstRunNotice</name>
    <message>
        <source>Ringcast is running</source>
        <translation>Ringcast est lancé</translation>
    </message>
    <message>
        <source>Press %1 or shake the mouse to find the pointer.</source>
        <extracomment>%1 is the hotkey as the desktop names its keys, such as Ctrl+Alt+M.</extracomment>
        <translation>Appuyez sur %1 ou secouez la souris pour retrouver le pointeur.</translation>
    </message>
    <message>
        <source>Press %1 to find the pointer.</source>
        <extracomment>%1 is the hotkey as the desktop names its keys, such as Ctrl+Alt+M.</extracomment>
        <translation>Appuyez sur %1 pour retrouver le pointeur.</translation>
    </message>
    <message>
        <source>Shake the mouse to find the pointer.</source>
        <translation>Secouez la souris pour retrouver le pointeur.</translation>
    </message>
    <message>
        <source>No hotkey is set and the mouse shake is off.</source>
        <translation>Aucun raccourci clavier n’est défini et la secousse de la souris est désactivée.</translation>
    </message>
    <message>
        <source>To change this, right-click “Ringcast” in the applications menu and choose “Settings”, or run “ringcast --settings”.</source>
        <translation>Pour changer cela, faites un clic droit sur «&#xa0;Ringcast&#xa0;» dans le menu des applications et choisissez «&#xa0;Paramètres&#xa0;», ou lancez «&#xa0;ringcast --settings&#xa0;».</translation>
    </message>
</context>
<context>
    <name>HotkeyEdit</name>
    <message>
        <source>%1 would take that key from your typing. Hold Ctrl, Alt or Super with it, or choose a key that types nothing (F1 to F35, Pause, Print, Scroll Lock, media keys).</source>
        <translation>%1 retirerait cette touche de votre saisie. Maintenez Ctrl, Alt ou Super avec elle, ou choisissez une touche qui n’écrit rien (F1 à F35, Pause, Impr écran, Arrêt défil, touches multimédia).</translation>
    </message>
</context>
<context>
    <name>ShortcutPortal</name>
    <message>
        <source>Find the pointer</source>
        <translation>Trouver le pointeur</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>In a Wayland session this works only over X11 (XWayland) windows.</source>
        <translation>Dans une session Wayland, cela ne fonctionne qu’au-dessus des fenêtres X11 (XWayland).</translation>
    </message>
    <message>
        <source>Ringcast Settings</source>
        <translation>Paramètres de Ringcast</translation>
    </message>
    <message>
        <source>&amp;Max Radius:</source>
        <extracomment>The largest size the animation reaches around the pointer, in pixels.</extracomment>
        <translation>Ra&amp;yon maximal&#xa0;:</translation>
    </message>
    <message>
        <source>Animation &amp;Speed:</source>
        <translation>&amp;Vitesse de l’animation&#xa0;:</translation>
    </message>
    <message>
        <source>White</source>
        <extracomment>A colour of the rings, an item of the list &quot;Ring Color:&quot;.</extracomment>
        <translation>Blanc</translation>
    </message>
    <message>
        <source>Red</source>
        <extracomment>A colour of the rings, an item of the list &quot;Ring Color:&quot;.</extracomment>
        <translation>Rouge</translation>
    </message>
    <message>
        <source>Rainbow</source>
        <extracomment>The rings in changing colours of the rainbow.</extracomment>
        <translation>Arc-en-ciel</translation>
    </message>
    <message>
        <source>&amp;Ring Color:</source>
        <translation>Co&amp;uleur des anneaux&#xa0;:</translation>
    </message>
    <message>
        <source>Si&amp;ze (%):</source>
        <extracomment>How large the animation is drawn, in percent of its normal size.</extracomment>
        <translation>&amp;Taille (%)&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;Enable Animation</source>
        <extracomment>When off, nothing plays at all, whatever would start it.</extracomment>
        <translation>A&amp;ctiver l’animation</translation>
    </message>
    <message>
        <source>Enable S&amp;hake Trigger</source>
        <translation>Activer le déclenc&amp;hement par secousse</translation>
    </message>
    <message>
        <source>Shake &amp;Distance (px):</source>
        <translation>&amp;Distance de secousse (px)&#xa0;:</translation>
    </message>
    <message>
        <source>Shake &amp;Window (ms):</source>
        <extracomment>A span of time (milliseconds) in which the strokes of a shake must fall; no window on screen.</extracomment>
        <translation>Durée ma&amp;ximale de la secousse (ms)&#xa0;:</translation>
    </message>
    <message>
        <source>Required A&amp;lternations:</source>
        <extracomment>How many times the mouse must change direction (left, right) to count as a shake.</extracomment>
        <translation>Changements de sens &amp;requis&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>O&amp;K</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>A&amp;nnuler</translation>
    </message>
    <message>
        <source>Hot&amp;key:</source>
        <translation>Raccourci c&amp;lavier&#xa0;:</translation>
    </message>
    <message>
        <source>Cle&amp;ar</source>
        <extracomment>A button beside the hotkey: removes the hotkey, so none is set.</extracomment>
        <translation>Eff&amp;acer</translation>
    </message>
    <message>
        <source>Dou&amp;ble-Tap Ctrl</source>
        <extracomment>Pressing and releasing the Ctrl key twice quickly; name the key as the desktop does.</extracomment>
        <translation>Double a&amp;ppui sur Ctrl</translation>
    </message>
    <message>
        <source>Ignore Shake While Dra&amp;gging</source>
        <extracomment>Any mouse button held down counts, not only a drag and drop.</extracomment>
        <translation>Ignorer les secousses &amp;bouton de la souris enfoncé</translation>
    </message>
    <message>
        <source>Ignore Shake In &amp;Full Screen</source>
        <translation>&amp;Ignorer les secousses en plein écran</translation>
    </message>
    <message>
        <source>&amp;Programs Without Shake:</source>
        <extracomment>The programs over whose windows a shake plays nothing.</extracomment>
        <translation>Pro&amp;grammes exclus de la secousse&#xa0;:</translation>
    </message>
    <message>
        <source>Comma-separated window classes</source>
        <translation>Classes de fenêtres séparées par des virgules</translation>
    </message>
    <message>
        <source>Effec&amp;t:</source>
        <translation>E&amp;ffet :</translation>
    </message>
    <message>
        <source>Random</source>
        <extracomment>An item of the list "Effect:": one of the effects, chosen anew now and then.</extracomment>
        <translation>Au hasard</translation>
    </message>
    <message>
        <source>Rings</source>
        <extracomment>An item of the list "Effect:": contracting rings.</extracomment>
        <translation>Anneaux</translation>
    </message>
    <message>
        <source>Burst</source>
        <extracomment>An item of the list "Effect:": small discs flying out.</extracomment>
        <translation>Éclats</translation>
    </message>
    <message>
        <source>Fountain</source>
        <extracomment>An item of the list "Effect:": small stars thrown up that fall back.</extracomment>
        <translation>Fontaine</translation>
    </message>
    <message>
        <source>Contrast O&amp;utline</source>
        <extracomment>A thin dark or light edge along the rings and particles, so they show on any background.</extracomment>
        <translation>C&amp;ontour contrasté</translation>
    </message>
    <message>
        <source>Follow Po&amp;inter</source>
        <extracomment>The effect moves with the mouse pointer while it plays.</extracomment>
        <translation>&amp;Suivre le pointeur</translation>
    </message>
    <message>
        <source>Reduced Motio&amp;n:</source>
        <extracomment>A still ring instead of moving effects, for people whom motion troubles.</extracomment>
        <translation>&amp;Mouvements réduits :</translation>
    </message>
    <message>
        <source>As the Desktop Says</source>
        <extracomment>An item of the list "Reduced Motion:": the desktop's own accessibility setting decides.</extracomment>
        <translation>Selon le bureau</translation>
    </message>
    <message>
        <source>Always</source>
        <extracomment>An item of the list "Reduced Motion:": always a still ring, no motion.</extracomment>
        <translation>Toujours</translation>
    </message>
    <message>
        <source>Never</source>
        <extracomment>An item of the list "Reduced Motion:": always the moving effects.</extracomment>
        <translation>Jamais</translation>
    </message>
    <message>
        <source>Tr&amp;y</source>
        <extracomment>Plays the effect with the values shown, before they are saved.</extracomment>
        <translation>&amp;Essayer</translation>
    </message>
</context>
</TS>
