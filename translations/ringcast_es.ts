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
        <source>To change this, right-click “Ringcast” in the applications menu and choose “Settings”, or run “ringcast --settings”.</source>
        <translation>Para cambiarlo, haga clic con el botón derecho en «Ringcast» en el menú de aplicaciones y elija «Configuración», o ejecute «ringcast --settings».</translation>
    </message>
</context>
<context>
    <name>HotkeyEdit</name>
    <message>
        <source>%1 would take that key from your typing. Hold Ctrl, Alt or Super with it, or choose a key that types nothing (F1 to F35, Pause, Print, Scroll Lock, media keys).</source>
        <translation>%1 quitaría esa tecla a su escritura. Mantenga Ctrl, Alt o Super con ella, o elija una tecla que no escriba nada (F1 a F35, Pausa, Impr Pant, Bloq Despl, teclas multimedia).</translation>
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
        <source>&amp;Max Radius:</source>
        <extracomment>The largest size the animation reaches around the pointer, in pixels.</extracomment>
        <translation>Radio &amp;máximo:</translation>
    </message>
    <message>
        <source>Animation &amp;Speed:</source>
        <translation>&amp;Velocidad de la animación:</translation>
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
        <source>&amp;Ring Color:</source>
        <translation>Color de lo&amp;s anillos:</translation>
    </message>
    <message>
        <source>Si&amp;ze (%):</source>
        <extracomment>How large the animation is drawn, in percent of its normal size.</extracomment>
        <translation>&amp;Tamaño (%):</translation>
    </message>
    <message>
        <source>&amp;Enable Animation</source>
        <extracomment>When off, nothing plays at all, whatever would start it.</extracomment>
        <translation>Activar &amp;la animación</translation>
    </message>
    <message>
        <source>Enable S&amp;hake Trigger</source>
        <translation>Permitir la activación por sac&amp;udida</translation>
    </message>
    <message>
        <source>Shake &amp;Distance (px):</source>
        <translation>&amp;Distancia de sacudida (px):</translation>
    </message>
    <message>
        <source>Shake &amp;Window (ms):</source>
        <extracomment>A span of time (milliseconds) in which the strokes of a shake must fall; no window on screen.</extracomment>
        <translation>Duración má&amp;xima de la sacudida (ms):</translation>
    </message>
    <message>
        <source>Required A&amp;lternations:</source>
        <extracomment>How many times the mouse must change direction (left, right) to count as a shake.</extracomment>
        <translation>Cambios de di&amp;rección necesarios:</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>A&amp;ceptar</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>Ca&amp;ncelar</translation>
    </message>
    <message>
        <source>Hot&amp;key:</source>
        <translation>&amp;Atajo de teclado:</translation>
    </message>
    <message>
        <source>Cle&amp;ar</source>
        <extracomment>A button beside the hotkey: removes the hotkey, so none is set.</extracomment>
        <translation>&amp;Borrar</translation>
    </message>
    <message>
        <source>Dou&amp;ble-Tap Ctrl</source>
        <extracomment>Pressing and releasing the Ctrl key twice quickly; name the key as the desktop does.</extracomment>
        <translation>Doble to&amp;que de Control</translation>
    </message>
    <message>
        <source>Ignore Shake While Dra&amp;gging</source>
        <extracomment>Any mouse button held down counts, not only a drag and drop.</extracomment>
        <translation>&amp;Ignorar sacudidas con un botón del ratón pulsado</translation>
    </message>
    <message>
        <source>Ignore Shake In &amp;Full Screen</source>
        <translation>Ignorar sacudidas en &amp;pantalla completa</translation>
    </message>
    <message>
        <source>&amp;Programs Without Shake:</source>
        <extracomment>The programs over whose windows a shake plays nothing.</extracomment>
        <translation>Pro&amp;gramas excluidos de la sacudida:</translation>
    </message>
    <message>
        <source>Comma-separated window classes</source>
        <translation>Clases de ventana separadas por comas</translation>
    </message>
    <message>
        <source>Effec&amp;t:</source>
        <translation>E&amp;fecto:</translation>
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
        <source>Contrast O&amp;utline</source>
        <extracomment>A thin dark or light edge along the rings and particles, so they show on any background.</extracomment>
        <translation>Tra&amp;zo de contraste</translation>
    </message>
    <message>
        <source>Follow Po&amp;inter</source>
        <extracomment>The effect moves with the mouse pointer while it plays.</extracomment>
        <translation>Mantener &amp;junto al puntero</translation>
    </message>
    <message>
        <source>Reduced Motio&amp;n:</source>
        <extracomment>A still ring instead of moving effects, for people whom motion troubles.</extracomment>
        <translation>M&amp;ovimiento reducido:</translation>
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
        <source>Tr&amp;y</source>
        <extracomment>Plays the effect with the values shown, before they are saved.</extracomment>
        <translation>&amp;Ensayar</translation>
    </message>
</context>
</TS>
