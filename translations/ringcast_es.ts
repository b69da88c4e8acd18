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
        <extracomment>%1 is the hotkey as the desktop names its keys, such as Ctrl+Alt+M.</extracomment>
        <translation>Pulse %1 o sacuda el ratón para encontrar el puntero.</translation>
    </message>
    <message>
        <source>Press %1 to find the pointer.</source>
        <extracomment>%1 is the hotkey as the desktop names its keys, such as Ctrl+Alt+M.</extracomment>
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
    <name>SettingsDialog</name>
    <message>
        <source>Ringcast Settings</source>
        <translation>Configuración de Ringcast</translation>
    </message>
    <message>
        <source>Max Radius:</source>
        <extracomment>The largest size the animation reaches around the pointer, in pixels.</extracomment>
        <translation>Radio máximo:</translation>
    </message>
    <message>
        <source>Animation Speed:</source>
        <translation>Velocidad de la animación:</translation>
    </message>
    <message>
        <source>White</source>
        <extracomment>A colour of the rings, an item of the list &quot;Ring Color:&quot;.</extracomment>
        <translation>Blanco</translation>
    </message>
    <message>
        <source>Red</source>
        <extracomment>A colour of the rings, an item of the list &quot;Ring Color:&quot;.</extracomment>
        <translation>Rojo</translation>
    </message>
    <message>
        <source>Rainbow</source>
        <extracomment>The rings in changing colours of the rainbow.</extracomment>
        <translation>Arcoíris</translation>
    </message>
    <message>
        <source>Ring Color:</source>
        <translation>Color de los anillos:</translation>
    </message>
    <message>
        <source>Size (%):</source>
        <extracomment>How large the animation is drawn, in percent of its normal size.</extracomment>
        <translation>Tamaño (%):</translation>
    </message>
    <message>
        <source>Enable Animation</source>
        <extracomment>When off, nothing plays at all, whatever would start it.</extracomment>
        <translation>Activar la animación</translation>
    </message>
    <message>
        <source>Enable Shake Trigger</source>
        <translation>Permitir la activación por sacudida</translation>
    </message>
    <message>
        <source>Shake Distance (px):</source>
        <translation>Distancia de sacudida (px):</translation>
    </message>
    <message>
        <source>Shake Window (ms):</source>
        <extracomment>A span of time (milliseconds) in which the strokes of a shake must fall; no window on screen.</extracomment>
        <translation>Duración máxima de la sacudida (ms):</translation>
    </message>
    <message>
        <source>Required Alternations:</source>
        <extracomment>How many times the mouse must change direction (left, right) to count as a shake.</extracomment>
        <translation>Cambios de dirección necesarios:</translation>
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
        <extracomment>A button beside the hotkey: removes the hotkey, so none is set.</extracomment>
        <translation>Borrar</translation>
    </message>
    <message>
        <source>Double-Tap Ctrl</source>
        <extracomment>Pressing and releasing the Ctrl key twice quickly; name the key as the desktop does.</extracomment>
        <translation>Doble toque de Control</translation>
    </message>
    <message>
        <source>Ignore Shake While Dragging</source>
        <extracomment>Any mouse button held down counts, not only a drag and drop.</extracomment>
        <translation>Ignorar sacudidas con un botón del ratón pulsado</translation>
    </message>
    <message>
        <source>Ignore Shake In Full Screen</source>
        <translation>Ignorar sacudidas en pantalla completa</translation>
    </message>
    <message>
        <source>Programs Without Shake:</source>
        <extracomment>The programs over whose windows a shake plays nothing.</extracomment>
        <translation>Programas excluidos de la sacudida:</translation>
    </message>
    <message>
        <source>Comma-separated window classes</source>
        <translation>Clases de ventana separadas por comas</translation>
    </message>
    <message>
        <source>Effect:</source>
        <translation>Efecto:</translation>
    </message>
    <message>
        <source>Random</source>
        <extracomment>An item of the list "Effect:": one of the effects, chosen anew now and then.</extracomment>
        <translation>Aleatorio</translation>
    </message>
    <message>
        <source>Rings</source>
        <extracomment>An item of the list "Effect:": contracting rings.</extracomment>
        <translation>Anillos</translation>
    </message>
    <message>
        <source>Burst</source>
        <extracomment>An item of the list "Effect:": small discs flying out.</extracomment>
        <translation>Estallido</translation>
    </message>
    <message>
        <source>Fountain</source>
        <extracomment>An item of the list "Effect:": small stars thrown up that fall back.</extracomment>
        <translation>Fuente</translation>
    </message>
    <message>
        <source>Contrast Outline</source>
        <extracomment>A thin dark or light edge along the rings and particles, so they show on any background.</extracomment>
        <translation>Contorno de contraste</translation>
    </message>
    <message>
        <source>Follow Pointer</source>
        <extracomment>The effect moves with the mouse pointer while it plays.</extracomment>
        <translation>Seguir al puntero</translation>
    </message>
    <message>
        <source>Reduced Motion:</source>
        <extracomment>A still ring instead of moving effects, for people whom motion troubles.</extracomment>
        <translation>Movimiento reducido:</translation>
    </message>
    <message>
        <source>As the Desktop Says</source>
        <extracomment>An item of the list "Reduced Motion:": the desktop's own accessibility setting decides.</extracomment>
        <translation>Según el escritorio</translation>
    </message>
    <message>
        <source>Always</source>
        <extracomment>An item of the list "Reduced Motion:": always a still ring, no motion.</extracomment>
        <translation>Siempre</translation>
    </message>
    <message>
        <source>Never</source>
        <extracomment>An item of the list "Reduced Motion:": always the moving effects.</extracomment>
        <translation>Nunca</translation>
    </message>
    <message>
        <source>Try</source>
        <extracomment>Plays the effect with the values shown, before they are saved.</extracomment>
        <translation>Probar</translation>
    </message>
</context>
</TS>
