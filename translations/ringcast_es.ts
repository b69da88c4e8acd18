<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>FirstRunNotice</name>
    <message>
        <source>Ringcast is running</source>
        <translation>Ringcast está en marcha</translation>
    </message>
    <message>
        <source>Press %1 or shake the mouse to find the pointer.</source>
        <translation>Pulse %1 o sacuda el ratón para encontrar el puntero.</translation>
    </message>
    <message>
        <source>Press %1 to find the pointer.</source>
        <translation>Pulse %1 para encontrar el puntero.</translation>
    </message>
    <message>
        <source>Shake the mouse to find the pointer.</source>
        <translation>Sacuda el ratón para encontrar el puntero.</translation>
    </message>
    <message>
        <source>No hotkey is set and the mouse shake is off.</source>
        <translation>No hay ningún atajo de teclado y la sacudida del ratón está desactivada.</translation>
    </message>
    <message>
        <source>To change this, open “Ringcast Settings” in the applications menu or run “ringcast --settings”.</source>
        <translation>Para cambiarlo, abra «Configuración de Ringcast» en el menú de aplicaciones o ejecute «ringcast --settings».</translation>
    </message>
</context>
<context>
    <name>ShortcutPortal</name>
    <message>
        <source>Find the pointer</source>
        <translation>Encontrar el puntero</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>In a Wayland session this works only over X11 (XWayland) windows.</source>
        <translation>En una sesión de Wayland, esto solo funciona sobre ventanas X11 (XWayland).</translation>
    </message>
    <message>
        <source>Ringcast Settings</source>
        <translation>Configuración de Ringcast</translation>
    </message>
    <message>
        <source>Max Radius:</source>
        <translation>Radio máximo:</translation>
    </message>
    <message>
        <source>Animation Speed:</source>
        <translation>Velocidad de la animación:</translation>
    </message>
    <message>
        <source>White</source>
        <translation>Blanco</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rojo</translation>
    </message>
    <message>
        <source>Rainbow</source>
        <translation>Arcoíris</translation>
    </message>
    <message>
        <source>Ring Color:</source>
        <translation>Color de los anillos:</translation>
    </message>
    <message>
        <source>Size (%):</source>
        <translation>Tamaño (%):</translation>
    </message>
    <message>
        <source>Enable Animation</source>
        <translation>Activar la animación</translation>
    </message>
    <message>
        <source>Enable Shake Trigger</source>
        <translation>Activar el inicio por sacudida</translation>
    </message>
    <message>
        <source>Shake Distance (px):</source>
        <translation>Distancia de sacudida (px):</translation>
    </message>
    <message>
        <source>Shake Window (ms):</source>
        <translation>Duración de la sacudida (ms):</translation>
    </message>
    <message>
        <source>Required Alternations:</source>
        <translation>Cambios de sentido necesarios:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Hotkey:</source>
        <translation>Atajo de teclado:</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Borrar</translation>
    </message>
    <message>
        <source>Double-Tap Ctrl</source>
        <translation>Doble toque de Ctrl</translation>
    </message>
    <message>
        <source>Ignore Shake While Dragging</source>
        <translation>Ignorar sacudidas al arrastrar</translation>
    </message>
    <message>
        <source>Ignore Shake In Full Screen</source>
        <translation>Ignorar sacudidas en pantalla completa</translation>
    </message>
    <message>
        <source>Programs Without Shake:</source>
        <translation>Programas sin sacudida:</translation>
    </message>
    <message>
        <source>Comma-separated window classes</source>
        <translation>Clases de ventana separadas por comas</translation>
    </message>
</context>
</TS>
