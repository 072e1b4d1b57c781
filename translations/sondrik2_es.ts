<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>main</name>
    <message>
        <source>Sondrik 2 cannot start.

%1.</source>
        <translation>Sondrik 2 no puede iniciarse.

%1.</translation>
    </message>
</context>
<context>
    <name>sondrik::BatchDialog</name>
    <message>
        <source>Password for all: </source>
        <translation>Contraseña para todos: </translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>Get IP from DHCP: </source>
        <translation>Obtener IP por DHCP: </translation>
    </message>
    <message>
        <source>Get IP from DHCP for all</source>
        <translation>Obtener IP por DHCP para todos</translation>
    </message>
    <message>
        <source>First address: </source>
        <translation>Primera dirección: </translation>
    </message>
    <message>
        <source>First address</source>
        <translation>Primera dirección</translation>
    </message>
    <message>
        <source>Network mask: </source>
        <translation>Máscara de red: </translation>
    </message>
    <message>
        <source>Network mask</source>
        <translation>Máscara de red</translation>
    </message>
    <message>
        <source>Default gateway (optional): </source>
        <translation>Puerta de enlace predeterminada (opcional): </translation>
    </message>
    <message>
        <source>Default gateway, optional</source>
        <translation>Puerta de enlace predeterminada, opcional</translation>
    </message>
    <message>
        <source>Devices left out</source>
        <translation>Dispositivos excluidos</translation>
    </message>
    <message>
        <source>Devices to change</source>
        <translation>Dispositivos que cambiar</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>UUID</source>
        <translation>UUID</translation>
    </message>
    <message>
        <source>Current address</source>
        <translation>Dirección actual</translation>
    </message>
    <message>
        <source>New address</source>
        <translation>Nueva dirección</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Devices done</source>
        <translation>Dispositivos terminados</translation>
    </message>
    <message>
        <source>%v of %m done</source>
        <translation>%v de %m terminados</translation>
    </message>
    <message>
        <source>Try the failed again</source>
        <translation>Reintentar los fallidos</translation>
    </message>
    <message>
        <source>Save report…</source>
        <translation>Guardar informe…</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>Guardar informe</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>en espera</translation>
    </message>
    <message>
        <source>sent</source>
        <translation>enviado</translation>
    </message>
    <message>
        <source>confirmed</source>
        <translation>confirmado</translation>
    </message>
    <message>
        <source>found at the new address</source>
        <translation>encontrado en la nueva dirección</translation>
    </message>
    <message>
        <source>not confirmed</source>
        <translation>no confirmado</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>cancelado</translation>
    </message>
    <message>
        <source>given to another unit too</source>
        <translation>asignada también a otro dispositivo</translation>
    </message>
    <message>
        <source>already used by %1</source>
        <translation>ya usada por %1</translation>
    </message>
    <message>
        <source>a host answers there</source>
        <translation>un host responde ahí</translation>
    </message>
    <message>
        <source>Password problem</source>
        <translation>Problema con la contraseña</translation>
    </message>
    <message>
        <source>Change 1 device</source>
        <translation>Cambiar 1 dispositivo</translation>
    </message>
    <message numerus="yes">
        <source>Change %n devices</source>
        <translation>
            <numerusform>Cambiar %n dispositivo</numerusform>
            <numerusform>Cambiar %n dispositivos</numerusform>
        </translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Stopping the changes not confirmed yet…</source>
        <translation>Deteniendo los cambios aún no confirmados…</translation>
    </message>
    <message>
        <source>Changing 1 device…</source>
        <translation>Cambiando 1 dispositivo…</translation>
    </message>
    <message numerus="yes">
        <source>Changing %n devices…</source>
        <translation>
            <numerusform>Cambiando %n dispositivo…</numerusform>
            <numerusform>Cambiando %n dispositivos…</numerusform>
        </translation>
    </message>
    <message>
        <source>1 device cannot take its new settings; its row says why.</source>
        <translation>1 dispositivo no puede tomar su nueva configuración; su fila indica por qué.</translation>
    </message>
    <message numerus="yes">
        <source>%n devices cannot take their new settings; their rows say why.</source>
        <translation>
            <numerusform>%n dispositivo no puede tomar su nueva configuración; su fila indica por qué.</numerusform>
            <numerusform>%n dispositivos no pueden tomar su nueva configuración; sus filas indican por qué.</numerusform>
        </translation>
    </message>
    <message>
        <source>Looking for hosts at the new addresses…</source>
        <translation>Buscando hosts en las nuevas direcciones…</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message numerus="yes">
        <source>%n devices will not be reachable from this computer afterwards: %1 are on none of its networks.

Send the settings anyway?</source>
        <translation>
            <numerusform>Después, %n dispositivo no será accesible desde este equipo: %1 no está en ninguna de sus redes.

¿Enviar la configuración de todos modos?</numerusform>
            <numerusform>Después, %n dispositivos no serán accesibles desde este equipo: %1 no están en ninguna de sus redes.

¿Enviar la configuración de todos modos?</numerusform>
        </translation>
    </message>
    <message>
        <source>The device changed.</source>
        <translation>El dispositivo se cambió.</translation>
    </message>
    <message numerus="yes">
        <source>All %n devices changed.</source>
        <translation>
            <numerusform>%n dispositivo cambiado.</numerusform>
            <numerusform>Los %n dispositivos se cambiaron.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 of %2 changed</source>
        <translation>%1 de %2 cambiados</translation>
    </message>
    <message numerus="yes">
        <source>%n did not confirm: a wrong password or a unit out of reach are the likely causes</source>
        <translation>
            <numerusform>%n no confirmó: una contraseña incorrecta o un dispositivo fuera de alcance son las causas probables</numerusform>
            <numerusform>%n no confirmaron: una contraseña incorrecta o un dispositivo fuera de alcance son las causas probables</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n cancelled</source>
        <translation>
            <numerusform>%n cancelado</numerusform>
            <numerusform>%n cancelados</numerusform>
        </translation>
    </message>
    <message>
        <source>The report could not be written to %1:
%2</source>
        <translation>No se pudo escribir el informe en %1:
%2</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Archivos CSV (*.csv)</translation>
    </message>
    <message>
        <source>JSON files (*.json)</source>
        <translation>Archivos JSON (*.json)</translation>
    </message>
    <message>
        <source>1 selected device cannot join the batch:</source>
        <translation>1 dispositivo seleccionado no puede formar parte del lote:</translation>
    </message>
    <message numerus="yes">
        <source>%n selected devices cannot join the batch:</source>
        <translation>
            <numerusform>%n dispositivo seleccionado no puede formar parte del lote:</numerusform>
            <numerusform>%n dispositivos seleccionados no pueden formar parte del lote:</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>sondrik::ButtonSettings</name>
    <message>
        <source>Change network settings...</source>
        <translation>Cambiar configuración de red...</translation>
    </message>
    <message>
        <source>Change network settings...

Change of the network settings in this firmware version is unavailable</source>
        <translation>Cambiar configuración de red...

Esta versión del firmware no permite cambiar la configuración de red</translation>
    </message>
    <message>
        <source>Device information</source>
        <translation>Información del dispositivo</translation>
    </message>
    <message>
        <source>Change network settings</source>
        <translation>Cambiar configuración de red</translation>
    </message>
    <message>
        <source>Change network settings...

This device was found only by asking its address directly. A settings change travels by multicast on this computer&apos;s own networks and cannot reach it.</source>
        <translation>Cambiar configuración de red...

Este dispositivo solo se encontró preguntando directamente a su dirección. Un cambio de configuración viaja por multicast en las redes propias de este equipo y no puede alcanzarlo.</translation>
    </message>
</context>
<context>
    <name>sondrik::DeviceView</name>
    <message>
        <source>Devices</source>
        <translation>Dispositivos</translation>
    </message>
</context>
<context>
    <name>sondrik::ListExportAction</name>
    <message>
        <source>Export list…</source>
        <translation>Exportar lista…</translation>
    </message>
    <message>
        <source>Export list</source>
        <translation>Exportar lista</translation>
    </message>
    <message>
        <source>Export the 1 row shown (the filter hides %1)</source>
        <translation>Exportar la fila mostrada (el filtro oculta %1)</translation>
    </message>
    <message>
        <source>Export the %1 rows shown (the filter hides %2)</source>
        <translation>Exportar las %1 filas mostradas (el filtro oculta %2)</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Archivos CSV (*.csv)</translation>
    </message>
    <message>
        <source>JSON files (*.json)</source>
        <translation>Archivos JSON (*.json)</translation>
    </message>
    <message>
        <source>The list could not be written to %1:
%2</source>
        <translation>No se pudo escribir la lista en %1:
%2</translation>
    </message>
</context>
<context>
    <name>sondrik::MIPASDialog</name>
    <message>
        <source>Device: </source>
        <translation>Dispositivo: </translation>
    </message>
    <message>
        <source>UUID: </source>
        <translation>UUID: </translation>
    </message>
    <message>
        <source>Current address: </source>
        <translation>Dirección actual: </translation>
    </message>
    <message>
        <source>Found on adapter: </source>
        <translation>Encontrado en el adaptador: </translation>
    </message>
    <message>
        <source>Password: </source>
        <translation>Contraseña: </translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>Network settings</source>
        <translation>Configuración de red</translation>
    </message>
    <message>
        <source>Get IP from DHCP: </source>
        <translation>Obtener IP por DHCP: </translation>
    </message>
    <message>
        <source>IP address: </source>
        <translation>Dirección IP: </translation>
    </message>
    <message>
        <source>Network Mask: </source>
        <translation>Máscara de red: </translation>
    </message>
    <message>
        <source>Default Gateway: </source>
        <translation>Puerta de enlace predeterminada: </translation>
    </message>
</context>
<context>
    <name>sondrik::ModalDialog</name>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>sondrik::PropDialog</name>
    <message>
        <source>Friendly name</source>
        <translation>Nombre descriptivo</translation>
    </message>
    <message>
        <source>Manufacturer</source>
        <translation>Fabricante</translation>
    </message>
    <message>
        <source>Manufacturer URL</source>
        <translation>URL del fabricante</translation>
    </message>
    <message>
        <source>Model description</source>
        <translation>Descripción del modelo</translation>
    </message>
    <message>
        <source>Model name</source>
        <translation>Nombre del modelo</translation>
    </message>
    <message>
        <source>Model number</source>
        <translation>Número de modelo</translation>
    </message>
    <message>
        <source>Model URL</source>
        <translation>URL del modelo</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Número de serie</translation>
    </message>
    <message>
        <source>UDN</source>
        <translation>UDN</translation>
    </message>
    <message>
        <source>Presentation URL</source>
        <translation>URL de presentación</translation>
    </message>
    <message>
        <source>SSDP server</source>
        <translation>Servidor SSDP</translation>
    </message>
    <message>
        <source>UUID</source>
        <translation>UUID</translation>
    </message>
    <message>
        <source>Firmware version</source>
        <translation>Versión del firmware</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>%1: </source>
        <translation>%1: </translation>
    </message>
    <message>
        <source>Found by</source>
        <translation>Encontrado</translation>
    </message>
</context>
<context>
    <name>sondrik::SettingsFlow</name>
    <message>
        <source>Change settings...</source>
        <translation>Cambiar configuración...</translation>
    </message>
    <message>
        <source>%1 was changed a moment ago and has not announced itself at its new address yet. Changing it again now may undo that change.

Change it again?</source>
        <translation>%1 se cambió hace un momento y aún no se ha anunciado en su nueva dirección. Cambiarlo de nuevo ahora puede deshacer ese cambio.

¿Cambiarlo de nuevo?</translation>
    </message>
    <message numerus="yes">
        <source>%n units changed a moment ago have not announced themselves at their new address yet (%1). Changing them again now may undo that change.

Change them again?</source>
        <translation>
            <numerusform>%n equipo se cambió hace un momento y aún no se ha anunciado en su nueva dirección (%1). Cambiarlo de nuevo ahora puede deshacer ese cambio.

¿Cambiarlo de nuevo?</numerusform>
            <numerusform>%n equipos se cambiaron hace un momento y aún no se han anunciado en su nueva dirección (%1). Cambiarlos de nuevo ahora puede deshacer ese cambio.

¿Cambiarlos de nuevo?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Change network settings of %n devices</source>
        <translation>
            <numerusform>Cambiar la configuración de red de %n equipo</numerusform>
            <numerusform>Cambiar la configuración de red de %n equipos</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sondrik::Sondrik2</name>
    <message>
        <source>Search</source>
        <translation>Buscar</translation>
    </message>
    <message>
        <source>Keep listening between searches</source>
        <translation>Seguir escuchando entre búsquedas</translation>
    </message>
    <message>
        <source>UDP port %1 cannot be used (%2): announcements from devices cannot be heard.</source>
        <translation>No se puede usar el puerto UDP %1 (%2): no se pueden recibir los anuncios de los dispositivos.</translation>
    </message>
    <message>
        <source>UDP port %1 is held by %2: announcements from devices cannot be heard.</source>
        <translation>El puerto UDP %1 está ocupado por %2: no se pueden recibir los anuncios de los dispositivos.</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Buscando...</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>No adapter with an IPv4 address</source>
        <translation>Ningún adaptador con dirección IPv4</translation>
    </message>
    <message>
        <source>Search other networks…</source>
        <translation>Buscar en otras redes…</translation>
    </message>
</context>
<context>
    <name>sondrik::SondrikTable</name>
    <message>
        <source>Filter</source>
        <translation>Filtrar</translation>
    </message>
    <message>
        <source>Open web page</source>
        <translation>Abrir página web</translation>
    </message>
    <message>
        <source>Device information</source>
        <translation>Información del dispositivo</translation>
    </message>
    <message>
        <source>Change network settings</source>
        <translation>Cambiar configuración de red</translation>
    </message>
    <message>
        <source>Copy name</source>
        <translation>Copiar nombre</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Copiar dirección</translation>
    </message>
    <message>
        <source>Copy link</source>
        <translation>Copiar enlace</translation>
    </message>
    <message>
        <source>Copy UUID</source>
        <translation>Copiar UUID</translation>
    </message>
    <message>
        <source>Show columns</source>
        <translation>Mostrar columnas</translation>
    </message>
    <message>
        <source>Adapters to search</source>
        <translation>Adaptadores en los que buscar</translation>
    </message>
    <message>
        <source>Select the units at one address</source>
        <translation>Seleccionar los equipos de esta dirección</translation>
    </message>
    <message>
        <source>It gives no UUID, which the change is addressed to.</source>
        <translation>No indica ningún UUID, al que se dirige el cambio.</translation>
    </message>
    <message>
        <source>Its firmware, %1, cannot take the change.</source>
        <translation>Su firmware, %1, no admite el cambio.</translation>
    </message>
    <message numerus="yes">
        <source>Change network settings of %n devices…</source>
        <translation>
            <numerusform>Cambiar la configuración de red de %n equipo…</numerusform>
            <numerusform>Cambiar la configuración de red de %n equipos…</numerusform>
        </translation>
    </message>
    <message>
        <source>Change network settings of several devices…</source>
        <translation>Cambiar la configuración de red de varios equipos…</translation>
    </message>
    <message>
        <source>asking its address directly (unicast), beyond multicast&apos;s reach</source>
        <translation>preguntando directamente a su dirección (unicast), fuera del alcance del multicast</translation>
    </message>
    <message>
        <source>It was found only by asking its address directly: the change, sent by multicast on this computer&apos;s own networks, cannot reach it.</source>
        <translation>Solo se encontró preguntando directamente a su dirección: el cambio, enviado por multicast en las redes propias de este equipo, no puede alcanzarlo.</translation>
    </message>
</context>
<context>
    <name>sondrik::SondrikTableModel</name>
    <message numerus="yes">
        <source>Address %1 is also answered by %2.</source>
        <translation>
            <numerusform>En la dirección %1 también responde %2.</numerusform>
            <numerusform>En la dirección %1 también responden %2.</numerusform>
        </translation>
    </message>
    <message>
        <source>gone since %1</source>
        <translation>ausente desde las %1</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Dirección</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modelo</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>UUID</source>
        <translation>UUID</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Enlace</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Acciones</translation>
    </message>
    <message>
        <source>SSDP Devices</source>
        <translation>Dispositivos SSDP</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Legacy Protocol Devices</source>
        <translation>Dispositivos con protocolo antiguo</translation>
    </message>
    <message>
        <source>Its description could not be fetched: it is listed by its model and address.</source>
        <translation>No se pudo obtener su descripción: se muestra con su modelo y su dirección.</translation>
    </message>
    <message>
        <source>Adapter</source>
        <translation>Adaptador</translation>
    </message>
    <message>
        <source>Its LOCATION named another host, %1: nothing was fetched from there, and it is listed by its model and the address it answered from.</source>
        <translation>Su LOCATION indicaba otro host, %1: no se ha descargado nada de allí, y figura con su modelo y la dirección desde la que respondió.</translation>
    </message>
    <message numerus="yes">
        <source>Its UUID is also announced from %1, while it still answers here.</source>
        <translation>
            <numerusform>Su UUID también se anuncia desde %1, mientras sigue respondiendo aquí.</numerusform>
            <numerusform>Su UUID también se anuncia desde %1, mientras sigue respondiendo aquí.</numerusform>
        </translation>
    </message>
    <message>
        <source>Changed to %1, waiting for it to announce itself.</source>
        <translation>Cambiado a %1, esperando a que se anuncie.</translation>
    </message>
    <message>
        <source>Changed to %1: at its new address.</source>
        <translation>Cambiado a %1: en su nueva dirección.</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Número de serie</translation>
    </message>
    <message>
        <source>It offers no web page.</source>
        <translation>No ofrece ninguna página web.</translation>
    </message>
</context>
<context>
    <name>sondrik::StatusLine</name>
    <message>
        <source>1 SSDP device</source>
        <translation>1 dispositivo SSDP</translation>
    </message>
    <message>
        <source>%1 SSDP devices</source>
        <translation>%1 dispositivos SSDP</translation>
    </message>
    <message>
        <source>1 legacy device</source>
        <translation>1 dispositivo antiguo</translation>
    </message>
    <message>
        <source>%1 legacy devices</source>
        <translation>%1 dispositivos antiguos</translation>
    </message>
    <message>
        <source>%1, %2.</source>
        <translation>%1, %2.</translation>
    </message>
    <message>
        <source>loopback address</source>
        <translation>dirección de bucle local</translation>
    </message>
    <message>
        <source>not chosen</source>
        <translation>no elegida</translation>
    </message>
    <message>
        <source>cannot bind: %1</source>
        <translation>no se puede vincular: %1</translation>
    </message>
    <message>
        <source>cannot send: %1</source>
        <translation>no se puede enviar: %1</translation>
    </message>
    <message>
        <source>Last search ended at %1.</source>
        <translation>La última búsqueda terminó a las %1.</translation>
    </message>
    <message>
        <source>Adapter left out of the search: %1 (%2 of %3 searched).</source>
        <translation>Adaptador excluido de la búsqueda: %1 (se busca en %2 de %3).</translation>
    </message>
    <message>
        <source>Adapters left out of the search: %1 (%2 of %3 searched).</source>
        <translation>Adaptadores excluidos de la búsqueda: %1 (se busca en %2 de %3).</translation>
    </message>
    <message>
        <source>%1 %2 (%3)</source>
        <translation>%1 %2 (%3)</translation>
    </message>
    <message>
        <source>this computer has no IPv4 address</source>
        <translation>este equipo no tiene ninguna dirección IPv4</translation>
    </message>
    <message>
        <source>No network adapter could be searched: %1.</source>
        <translation>No se pudo buscar en ningún adaptador de red: %1.</translation>
    </message>
    <message>
        <source>The list is not kept up to date between searches.</source>
        <translation>La lista no se mantiene actualizada entre búsquedas.</translation>
    </message>
    <message>
        <source>Press Search or F5 to find the devices on your networks.</source>
        <translation>Pulse Buscar o F5 para encontrar los dispositivos de sus redes.</translation>
    </message>
    <message>
        <source>Changing the settings of %1…</source>
        <translation>Cambiando la configuración de %1…</translation>
    </message>
    <message>
        <source>%1 of %2 shown.</source>
        <translation>%1 de %2 mostrados.</translation>
    </message>
    <message>
        <source>1 address answered by %1 devices.</source>
        <translation>1 dirección compartida por %1 dispositivos.</translation>
    </message>
    <message>
        <source>%1 addresses answered by %2 devices.</source>
        <translation>%1 direcciones compartidas por %2 dispositivos.</translation>
    </message>
    <message>
        <source>1 device gone.</source>
        <translation>1 dispositivo ausente.</translation>
    </message>
    <message>
        <source>%1 devices gone.</source>
        <translation>%1 dispositivos ausentes.</translation>
    </message>
    <message>
        <source>The list is full: %1 devices are listed, and further devices are not.</source>
        <translation>La lista está llena: figuran %1 dispositivos y no se añaden más.</translation>
    </message>
    <message>
        <source>1 description still loading.</source>
        <translation>1 descripción pendiente de carga.</translation>
    </message>
    <message>
        <source>%1 descriptions still loading.</source>
        <translation>%1 descripciones pendientes de carga.</translation>
    </message>
    <message>
        <source>The computer&apos;s neighbour (ARP) table is full (%1 entries at most): descriptions wait for entries to free up. The system settings %2, %3 and %4 raise the limit.</source>
        <translation>La tabla de vecinos (ARP) del equipo está llena (%1 entradas como máximo): las descripciones esperan a que se liberen entradas. Los ajustes del sistema %2, %3 y %4 aumentan el límite.</translation>
    </message>
    <message>
        <source>No answer came on %1: multicast may be filtered on that network. “Search other networks…” under “Adapters to search” in the row menu can ask addresses directly.</source>
        <translation>No llegó ninguna respuesta en %1: puede que el multicast esté filtrado en esa red. «Buscar en otras redes…», en «Adaptadores en los que buscar» del menú de la fila, puede preguntar a direcciones directamente.</translation>
    </message>
</context>
<context>
    <name>sondrik::UnicastDialog</name>
    <message>
        <source>Search other networks</source>
        <translation>Buscar en otras redes</translation>
    </message>
    <message>
        <source>Multicast stops at routers, and Wi-Fi access points, switches and VLANs may filter it. Each search also asks these directly: an address (10.0.5.20), a range of 1024 addresses at most (10.0.5.0/24 or 10.0.5.10-10.0.5.50) or a description URL (http://10.0.5.20:49152/description.xml).</source>
        <translation>El multicast se detiene en los routers, y los puntos de acceso Wi-Fi, los switches y las VLAN pueden filtrarlo. Cada búsqueda también pregunta directamente a estos: una dirección (10.0.5.20), un rango de 1024 direcciones como máximo (10.0.5.0/24 o 10.0.5.10-10.0.5.50) o la URL de una descripción (http://10.0.5.20:49152/description.xml).</translation>
    </message>
    <message>
        <source>Addresses searched directly</source>
        <translation>Direcciones consultadas directamente</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Quitar</translation>
    </message>
    <message>
        <source>Address, range or URL to add</source>
        <translation>Dirección, rango o URL que añadir</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Añadir</translation>
    </message>
    <message>
        <source>Not added: %1.</source>
        <translation>No añadida: %1.</translation>
    </message>
    <message>
        <source>an address such as 10.0.5.20, a range such as 10.0.5.0/24 or 10.0.5.10-10.0.5.50, or a description URL such as http://10.0.5.20:49152/description.xml</source>
        <translation>una dirección como 10.0.5.20, un rango como 10.0.5.0/24 o 10.0.5.10-10.0.5.50, o la URL de una descripción como http://10.0.5.20:49152/description.xml</translation>
    </message>
    <message>
        <source>nothing typed (%1)</source>
        <translation>no se ha escrito nada (%1)</translation>
    </message>
    <message>
        <source>the text holds a control character (%1)</source>
        <translation>el texto contiene un carácter de control (%1)</translation>
    </message>
    <message>
        <source>“%1”: only http and https URLs are fetched</source>
        <translation>«%1»: solo se obtienen URL http y https</translation>
    </message>
    <message>
        <source>“%1” is not a URL that can be read</source>
        <translation>«%1» no es una URL que se pueda leer</translation>
    </message>
    <message>
        <source>“%1”: the URL&apos;s host must be an IPv4 address a description may be fetched from</source>
        <translation>«%1»: el host de la URL debe ser una dirección IPv4 de la que se pueda obtener una descripción</translation>
    </message>
    <message>
        <source>“%1” is no range (%2)</source>
        <translation>«%1» no es un rango (%2)</translation>
    </message>
    <message>
        <source>“%1” holds %2 addresses; a range may hold 1024 at most (a /22)</source>
        <translation>«%1» contiene %2 direcciones; un rango puede contener 1024 como máximo (un /22)</translation>
    </message>
    <message>
        <source>“%1”: the range ends before it begins</source>
        <translation>«%1»: el rango termina antes de empezar</translation>
    </message>
    <message>
        <source>“%1” does not begin its range; that range is %2</source>
        <translation>«%1» no es el comienzo de su rango; ese rango es %2</translation>
    </message>
    <message>
        <source>“%1” holds %2, which cannot be asked (loopback, multicast or broadcast)</source>
        <translation>«%1» contiene %2, a la que no se puede preguntar (loopback, multicast o broadcast)</translation>
    </message>
    <message>
        <source>“%1” is no address (%2)</source>
        <translation>«%1» no es una dirección (%2)</translation>
    </message>
    <message>
        <source>“%1” cannot be asked (loopback, multicast or broadcast)</source>
        <translation>a «%1» no se le puede preguntar (loopback, multicast o broadcast)</translation>
    </message>
</context>
<context>
    <name>sondrik::texts</name>
    <message>
        <source>
Password can&apos;t contain control characters such as line breaks or tabs.</source>
        <translation>
La contraseña no puede contener caracteres de control, como saltos de línea o tabulaciones.</translation>
    </message>
    <message>
        <source>
IP Address can&apos;t contain control characters such as line breaks or tabs.</source>
        <translation>
La dirección IP no puede contener caracteres de control, como saltos de línea o tabulaciones.</translation>
    </message>
    <message>
        <source>
Network Mask can&apos;t contain control characters such as line breaks or tabs.</source>
        <translation>
La máscara de red no puede contener caracteres de control, como saltos de línea o tabulaciones.</translation>
    </message>
    <message>
        <source>
Gateway Address can&apos;t contain control characters such as line breaks or tabs.</source>
        <translation>
La dirección de la puerta de enlace no puede contener caracteres de control, como saltos de línea o tabulaciones.</translation>
    </message>
    <message>
        <source>
Password of this device can be %1 or less symbols long.</source>
        <translation>
La contraseña de este dispositivo puede tener como máximo %1 caracteres.</translation>
    </message>
    <message>
        <source>
Please insert new IP address and Network Mask or choose DHCP server for IP configuration.</source>
        <translation>
Introduzca la nueva dirección IP y la máscara de red, o elija el servidor DHCP para la configuración IP.</translation>
    </message>
    <message>
        <source>IP Address format is incorrect.
Required format: #.#.#.#, where # stands for number from 0 to 255.
Example: 192.168.1.1.</source>
        <translation>El formato de la dirección IP es incorrecto.
Formato requerido: #.#.#.#, donde # es un número de 0 a 255.
Ejemplo: 192.168.1.1.</translation>
    </message>
    <message>
        <source>
Network Mask format is incorrect.
Required format: #.#.#.#, where # stands for number from 0 to 255.
Example: 255.255.0.0.</source>
        <translation>
El formato de la máscara de red es incorrecto.
Formato requerido: #.#.#.#, donde # es un número de 0 a 255.
Ejemplo: 255.255.0.0.</translation>
    </message>
    <message>
        <source>Gateway Address format is incorrect.
Required format: #.#.#.#, where # stands for number from 0 to 255.
Example: 192.168.1.1.</source>
        <translation>El formato de la dirección de la puerta de enlace es incorrecto.
Formato requerido: #.#.#.#, donde # es un número de 0 a 255.
Ejemplo: 192.168.1.1.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be 0.0.0.0.
This address names no device: the device needs an address of its own.</source>
        <translation>La dirección IP no puede ser 0.0.0.0.
Esta dirección no designa ningún dispositivo: el dispositivo necesita una dirección propia.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be a loopback address (127.#.#.#).
Messages to such an address never leave the device.</source>
        <translation>La dirección IP no puede ser una dirección de bucle invertido (127.#.#.#).
Los mensajes a esa dirección nunca salen del dispositivo.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be a multicast address (224.#.#.# to 239.#.#.#).
Such an address names a group, not one device.</source>
        <translation>La dirección IP no puede ser una dirección multicast (224.#.#.# a 239.#.#.#).
Una dirección así designa un grupo, no un único dispositivo.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be a reserved address (240.#.#.# to 255.#.#.#).
No device can be reached at such an address.</source>
        <translation>La dirección IP no puede ser una dirección reservada (240.#.#.# a 255.#.#.#).
No se puede llegar a ningún dispositivo en una dirección así.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be the network address of its subnet.
With this Network Mask, the first address of the subnet names the subnet itself.</source>
        <translation>La dirección IP no puede ser la dirección de red de su subred.
Con esta máscara de red, la primera dirección de la subred designa la propia subred.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be the broadcast address of its subnet.
With this Network Mask, the last address of the subnet reaches every device in it.</source>
        <translation>La dirección IP no puede ser la dirección de difusión (broadcast) de su subred.
Con esta máscara de red, la última dirección de la subred llega a todos los dispositivos de la subred.</translation>
    </message>
    <message>
        <source>Network Mask is not contiguous.
In binary, a mask is ones followed by zeros only.
Example: 255.255.0.0.</source>
        <translation>La máscara de red no es contigua.
En binario, una máscara consta solo de unos seguidos de ceros.
Ejemplo: 255.255.0.0.</translation>
    </message>
    <message>
        <source>Network Mask can&apos;t be 0.0.0.0.
The device would take every address for one of its own subnet.</source>
        <translation>La máscara de red no puede ser 0.0.0.0.
El dispositivo tomaría todas las direcciones como propias de su subred.</translation>
    </message>
    <message>
        <source>Gateway Address is outside the subnet of the IP Address and Network Mask.
The device can only reach a gateway in its own subnet; leave the field empty for no gateway.</source>
        <translation>La dirección de la puerta de enlace está fuera de la subred de la dirección IP y la máscara de red.
El dispositivo solo puede llegar a una puerta de enlace de su propia subred; deje el campo vacío si no hay puerta de enlace.</translation>
    </message>
    <message>
        <source>Gateway Address can&apos;t be the IP Address itself.
The gateway is another device of the subnet; leave the field empty for no gateway.</source>
        <translation>La dirección de la puerta de enlace no puede ser la propia dirección IP.
La puerta de enlace es otro dispositivo de la subred; deje el campo vacío si no hay puerta de enlace.</translation>
    </message>
    <message>
        <source>Success.
New settings were applied.
Please update list of the devices to find this device with the new IP address.</source>
        <translation>Correcto.
Se aplicó la nueva configuración.
Actualice la lista de dispositivos para encontrar este dispositivo con la nueva dirección IP.</translation>
    </message>
    <message>
        <source>Error.
Something went wrong while setting new settings.
Please check inserted values and try again.</source>
        <translation>Error.
Algo falló al aplicar la nueva configuración.
Compruebe los valores introducidos e inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Advertencia</translation>
    </message>
    <message>
        <source>Password is too long</source>
        <translation>Contraseña demasiado larga</translation>
    </message>
    <message>
        <source>

%1 did not confirm the new settings in time. A wrong password, or a device that this computer cannot reach (another network, a cable, its power), are the likely causes.</source>
        <translation>

%1 no confirmó la nueva configuración a tiempo. Las causas probables son una contraseña incorrecta o un dispositivo al que este equipo no puede llegar (otra red, un cable, su alimentación).</translation>
    </message>
    <message>
        <source>

The device did not confirm the new settings in time. A wrong password, or a device that this computer cannot reach (another network, a cable, its power), are the likely causes.</source>
        <translation>

El dispositivo no confirmó la nueva configuración a tiempo. Las causas probables son una contraseña incorrecta o un dispositivo al que este equipo no puede llegar (otra red, un cable, su alimentación).</translation>
    </message>
    <message>
        <source>The device will not be reachable from this computer afterwards: %1 is on none of its networks.

Send the settings anyway?</source>
        <translation>Después, el dispositivo no será accesible desde este equipo: %1 no está en ninguna de sus redes.

¿Enviar la configuración de todos modos?</translation>
    </message>
    <message>
        <source>Device out of reach</source>
        <translation>Dispositivo fuera de alcance</translation>
    </message>
    <message>
        <source>The device confirmed the change.</source>
        <translation>El dispositivo confirmó el cambio.</translation>
    </message>
    <message>
        <source>The device was found at the new address.</source>
        <translation>El dispositivo se encontró en la nueva dirección.</translation>
    </message>
    <message>
        <source>The device confirmed the change and was found at the new address.</source>
        <translation>El dispositivo confirmó el cambio y se encontró en la nueva dirección.</translation>
    </message>
</context>
</TS>
