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
        <translation>Appuyez sur %1 ou secouez la souris pour retrouver le pointeur.</translation>
    </message>
    <message>
        <source>Press %1 to find the pointer.</source>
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
        <translation>Pour changer cela, ouvrez « Paramètres de Ringcast » dans le menu des applications ou lancez « ringcast --settings ».</translation>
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
        <source>Max Radius:</source>
        <translation>Rayon maximal :</translation>
    </message>
    <message>
        <source>Animation Speed:</source>
        <translation>Vitesse de l’animation :</translation>
    </message>
    <message>
        <source>White</source>
        <translation>Blanc</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rouge</translation>
    </message>
    <message>
        <source>Rainbow</source>
        <translation>Arc-en-ciel</translation>
    </message>
    <message>
        <source>Ring Color:</source>
        <translation>Couleur des anneaux :</translation>
    </message>
    <message>
        <source>Size (%):</source>
        <translation>Taille (%) :</translation>
    </message>
    <message>
        <source>Enable Animation</source>
        <translation>Activer l’animation</translation>
    </message>
    <message>
        <source>Enable Shake Trigger</source>
        <translation>Activer le déclenchement par secousse</translation>
    </message>
    <message>
        <source>Shake Distance (px):</source>
        <translation>Distance de secousse (px) :</translation>
    </message>
    <message>
        <source>Shake Window (ms):</source>
        <translation>Durée de la secousse (ms) :</translation>
    </message>
    <message>
        <source>Required Alternations:</source>
        <translation>Changements de sens requis :</translation>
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
        <translation>Raccourci clavier :</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>Double-Tap Ctrl</source>
        <translation>Double appui sur Ctrl</translation>
    </message>
    <message>
        <source>Ignore Shake While Dragging</source>
        <translation>Ignorer les secousses pendant un glisser-déposer</translation>
    </message>
    <message>
        <source>Ignore Shake In Full Screen</source>
        <translation>Ignorer les secousses en plein écran</translation>
    </message>
    <message>
        <source>Programs Without Shake:</source>
        <translation>Programmes sans secousse :</translation>
    </message>
    <message>
        <source>Comma-separated window classes</source>
        <translation>Classes de fenêtres séparées par des virgules</translation>
    </message>
</context>
</TS>
