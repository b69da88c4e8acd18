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
        <source>To change this, open “Ringcast Settings” in the applications menu or run “ringcast --settings”.</source>
        <translation>Pour changer cela, ouvrez «&#xa0;Paramètres de Ringcast&#xa0;» dans le menu des applications ou lancez «&#xa0;ringcast --settings&#xa0;».</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Ringcast Settings</source>
        <translation>Paramètres de Ringcast</translation>
    </message>
    <message>
        <source>Max Radius:</source>
        <extracomment>The largest size the animation reaches around the pointer, in pixels.</extracomment>
        <translation>Rayon maximal&#xa0;:</translation>
    </message>
    <message>
        <source>Animation Speed:</source>
        <translation>Vitesse de l’animation&#xa0;:</translation>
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
        <source>Ring Color:</source>
        <translation>Couleur des anneaux&#xa0;:</translation>
    </message>
    <message>
        <source>Size (%):</source>
        <extracomment>How large the animation is drawn, in percent of its normal size.</extracomment>
        <translation>Taille (%)&#xa0;:</translation>
    </message>
    <message>
        <source>Enable Animation</source>
        <extracomment>When off, nothing plays at all, whatever would start it.</extracomment>
        <translation>Activer l’animation</translation>
    </message>
    <message>
        <source>Enable Shake Trigger</source>
        <translation>Activer le déclenchement par secousse</translation>
    </message>
    <message>
        <source>Shake Distance (px):</source>
        <translation>Distance de secousse (px)&#xa0;:</translation>
    </message>
    <message>
        <source>Shake Window (ms):</source>
        <extracomment>A span of time (milliseconds) in which the strokes of a shake must fall; no window on screen.</extracomment>
        <translation>Durée maximale de la secousse (ms)&#xa0;:</translation>
    </message>
    <message>
        <source>Required Alternations:</source>
        <extracomment>How many times the mouse must change direction (left, right) to count as a shake.</extracomment>
        <translation>Changements de sens requis&#xa0;:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Hotkey:</source>
        <translation>Raccourci clavier&#xa0;:</translation>
    </message>
    <message>
        <source>Clear</source>
        <extracomment>A button beside the hotkey: removes the hotkey, so none is set.</extracomment>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>Double-Tap Ctrl</source>
        <extracomment>Pressing and releasing the Ctrl key twice quickly; name the key as the desktop does.</extracomment>
        <translation>Double appui sur Ctrl</translation>
    </message>
    <message>
        <source>Ignore Shake While Dragging</source>
        <extracomment>Any mouse button held down counts, not only a drag and drop.</extracomment>
        <translation>Ignorer les secousses bouton de la souris enfoncé</translation>
    </message>
    <message>
        <source>Ignore Shake In Full Screen</source>
        <translation>Ignorer les secousses en plein écran</translation>
    </message>
    <message>
        <source>Programs Without Shake:</source>
        <extracomment>The programs over whose windows a shake plays nothing.</extracomment>
        <translation>Programmes exclus de la secousse&#xa0;:</translation>
    </message>
    <message>
        <source>Comma-separated window classes</source>
        <translation>Classes de fenêtres séparées par des virgules</translation>
    </message>
    <message>
        <source>Effect:</source>
        <translation>Effet :</translation>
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
        <source>Contrast Outline</source>
        <extracomment>A thin dark or light edge along the rings and particles, so they show on any background.</extracomment>
        <translation>Contour contrasté</translation>
    </message>
    <message>
        <source>Follow Pointer</source>
        <extracomment>The effect moves with the mouse pointer while it plays.</extracomment>
        <translation>Suivre le pointeur</translation>
    </message>
    <message>
        <source>Reduced Motion:</source>
        <extracomment>A still ring instead of moving effects, for people whom motion troubles.</extracomment>
        <translation>Mouvements réduits :</translation>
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
        <source>Try</source>
        <extracomment>Plays the effect with the values shown, before they are saved.</extracomment>
        <translation>Essayer</translation>
    </message>
</context>
</TS>
