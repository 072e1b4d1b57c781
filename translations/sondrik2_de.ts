<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>main</name>
    <message>
        <source>Sondrik 2 cannot start.

%1.</source>
        <translation>Sondrik 2 kann nicht starten.

%1.</translation>
    </message>
</context>
<context>
    <name>sondrik::BatchDialog</name>
    <message>
        <source>Password for all: </source>
        <translation>Passwort für alle: </translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Get IP from DHCP: </source>
        <translation>IP per DHCP beziehen: </translation>
    </message>
    <message>
        <source>Get IP from DHCP for all</source>
        <translation>IP für alle per DHCP beziehen</translation>
    </message>
    <message>
        <source>First address: </source>
        <translation>Erste Adresse: </translation>
    </message>
    <message>
        <source>First address</source>
        <translation>Erste Adresse</translation>
    </message>
    <message>
        <source>Network mask: </source>
        <translation>Netzmaske: </translation>
    </message>
    <message>
        <source>Network mask</source>
        <translation>Netzmaske</translation>
    </message>
    <message>
        <source>Default gateway (optional): </source>
        <translation>Standardgateway (optional): </translation>
    </message>
    <message>
        <source>Default gateway, optional</source>
        <translation>Standardgateway, optional</translation>
    </message>
    <message>
        <source>Devices left out</source>
        <translation>Ausgelassene Geräte</translation>
    </message>
    <message>
        <source>Devices to change</source>
        <translation>Zu ändernde Geräte</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>UUID</source>
        <translation>UUID</translation>
    </message>
    <message>
        <source>Current address</source>
        <translation>Aktuelle Adresse</translation>
    </message>
    <message>
        <source>New address</source>
        <translation>Neue Adresse</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Stand</translation>
    </message>
    <message>
        <source>Devices done</source>
        <translation>Erledigte Geräte</translation>
    </message>
    <message>
        <source>%v of %m done</source>
        <translation>%v von %m erledigt</translation>
    </message>
    <message>
        <source>Try the failed again</source>
        <translation>Fehlgeschlagene erneut versuchen</translation>
    </message>
    <message>
        <source>Save report…</source>
        <translation>Bericht speichern…</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>Bericht speichern</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>wartet</translation>
    </message>
    <message>
        <source>sent</source>
        <translation>gesendet</translation>
    </message>
    <message>
        <source>confirmed</source>
        <translation>bestätigt</translation>
    </message>
    <message>
        <source>found at the new address</source>
        <translation>an der neuen Adresse gefunden</translation>
    </message>
    <message>
        <source>not confirmed</source>
        <translation>nicht bestätigt</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>given to another unit too</source>
        <translation>auch einem anderen Gerät zugewiesen</translation>
    </message>
    <message>
        <source>already used by %1</source>
        <translation>bereits von %1 belegt</translation>
    </message>
    <message>
        <source>a host answers there</source>
        <translation>dort antwortet ein Host</translation>
    </message>
    <message>
        <source>Password problem</source>
        <translation>Problem mit dem Passwort</translation>
    </message>
    <message>
        <source>Change 1 device</source>
        <translation>1 Gerät ändern</translation>
    </message>
    <message numerus="yes">
        <source>Change %n devices</source>
        <translation>
            <numerusform>%n Gerät ändern</numerusform>
            <numerusform>%n Geräte ändern</numerusform>
        </translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stopping the changes not confirmed yet…</source>
        <translation>Die noch nicht bestätigten Änderungen werden gestoppt…</translation>
    </message>
    <message>
        <source>Changing 1 device…</source>
        <translation>1 Gerät wird geändert…</translation>
    </message>
    <message numerus="yes">
        <source>Changing %n devices…</source>
        <translation>
            <numerusform>%n Gerät wird geändert…</numerusform>
            <numerusform>%n Geräte werden geändert…</numerusform>
        </translation>
    </message>
    <message>
        <source>1 device cannot take its new settings; its row says why.</source>
        <translation>1 Gerät kann seine neuen Einstellungen nicht übernehmen; seine Zeile sagt, warum.</translation>
    </message>
    <message numerus="yes">
        <source>%n devices cannot take their new settings; their rows say why.</source>
        <translation>
            <numerusform>%n Gerät kann seine neuen Einstellungen nicht übernehmen; seine Zeile sagt, warum.</numerusform>
            <numerusform>%n Geräte können ihre neuen Einstellungen nicht übernehmen; ihre Zeilen sagen, warum.</numerusform>
        </translation>
    </message>
    <message>
        <source>Looking for hosts at the new addresses…</source>
        <translation>Es wird nach Hosts an den neuen Adressen gesucht…</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message numerus="yes">
        <source>%n devices will not be reachable from this computer afterwards: %1 are on none of its networks.

Send the settings anyway?</source>
        <translation>
            <numerusform>%n Gerät wird danach von diesem Computer aus nicht mehr erreichbar sein: %1 liegt in keinem seiner Netzwerke.

Einstellungen trotzdem senden?</numerusform>
            <numerusform>%n Geräte werden danach von diesem Computer aus nicht mehr erreichbar sein: %1 liegen in keinem seiner Netzwerke.

Einstellungen trotzdem senden?</numerusform>
        </translation>
    </message>
    <message>
        <source>The device changed.</source>
        <translation>Das Gerät wurde geändert.</translation>
    </message>
    <message numerus="yes">
        <source>All %n devices changed.</source>
        <translation>
            <numerusform>%n Gerät geändert.</numerusform>
            <numerusform>Alle %n Geräte geändert.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 of %2 changed</source>
        <translation>%1 von %2 geändert</translation>
    </message>
    <message numerus="yes">
        <source>%n did not confirm: a wrong password or a unit out of reach are the likely causes</source>
        <translation>
            <numerusform>%n hat nicht bestätigt: ein falsches Passwort oder ein nicht erreichbares Gerät sind die wahrscheinlichen Ursachen</numerusform>
            <numerusform>%n haben nicht bestätigt: ein falsches Passwort oder ein nicht erreichbares Gerät sind die wahrscheinlichen Ursachen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n cancelled</source>
        <translation>
            <numerusform>%n abgebrochen</numerusform>
            <numerusform>%n abgebrochen</numerusform>
        </translation>
    </message>
    <message>
        <source>The report could not be written to %1:
%2</source>
        <translation>Der Bericht konnte nicht in %1 geschrieben werden:
%2</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>JSON files (*.json)</source>
        <translation>JSON-Dateien (*.json)</translation>
    </message>
    <message>
        <source>1 selected device cannot join the batch:</source>
        <translation>1 ausgewähltes Gerät kann nicht Teil der Sammeländerung sein:</translation>
    </message>
    <message numerus="yes">
        <source>%n selected devices cannot join the batch:</source>
        <translation>
            <numerusform>%n ausgewähltes Gerät kann nicht Teil der Sammeländerung sein:</numerusform>
            <numerusform>%n ausgewählte Geräte können nicht Teil der Sammeländerung sein:</numerusform>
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
        <translation>Netzwerkeinstellungen ändern...</translation>
    </message>
    <message>
        <source>Change network settings...

Change of the network settings in this firmware version is unavailable</source>
        <translation>Netzwerkeinstellungen ändern...

In dieser Firmware-Version lassen sich die Netzwerkeinstellungen nicht ändern</translation>
    </message>
    <message>
        <source>Device information</source>
        <translation>Geräteinformationen</translation>
    </message>
    <message>
        <source>Change network settings</source>
        <translation>Netzwerkeinstellungen ändern</translation>
    </message>
    <message>
        <source>Change network settings...

This device was found only by asking its address directly. A settings change travels by multicast on this computer&apos;s own networks and cannot reach it.</source>
        <translation>Netzwerkeinstellungen ändern...

Dieses Gerät wurde nur gefunden, indem seine Adresse direkt gefragt wurde. Eine Änderung der Einstellungen geht per Multicast über die eigenen Netzwerke dieses Computers und erreicht es nicht.</translation>
    </message>
</context>
<context>
    <name>sondrik::DeviceView</name>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
</context>
<context>
    <name>sondrik::ListExportAction</name>
    <message>
        <source>Export list…</source>
        <translation>Liste exportieren…</translation>
    </message>
    <message>
        <source>Export list</source>
        <translation>Liste exportieren</translation>
    </message>
    <message>
        <source>Export the 1 row shown (the filter hides %1)</source>
        <translation>Die 1 angezeigte Zeile exportieren (der Filter verbirgt %1)</translation>
    </message>
    <message>
        <source>Export the %1 rows shown (the filter hides %2)</source>
        <translation>Die %1 angezeigten Zeilen exportieren (der Filter verbirgt %2)</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>JSON files (*.json)</source>
        <translation>JSON-Dateien (*.json)</translation>
    </message>
    <message>
        <source>The list could not be written to %1:
%2</source>
        <translation>Die Liste konnte nicht in %1 geschrieben werden:
%2</translation>
    </message>
</context>
<context>
    <name>sondrik::MIPASDialog</name>
    <message>
        <source>Device: </source>
        <translation>Gerät: </translation>
    </message>
    <message>
        <source>UUID: </source>
        <translation>UUID: </translation>
    </message>
    <message>
        <source>Current address: </source>
        <translation>Aktuelle Adresse: </translation>
    </message>
    <message>
        <source>Found on adapter: </source>
        <translation>Gefunden am Adapter: </translation>
    </message>
    <message>
        <source>Password: </source>
        <translation>Passwort: </translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Network settings</source>
        <translation>Netzwerkeinstellungen</translation>
    </message>
    <message>
        <source>Get IP from DHCP: </source>
        <translation>IP per DHCP beziehen: </translation>
    </message>
    <message>
        <source>IP address: </source>
        <translation>IP-Adresse: </translation>
    </message>
    <message>
        <source>Network Mask: </source>
        <translation>Netzmaske: </translation>
    </message>
    <message>
        <source>Default Gateway: </source>
        <translation>Standardgateway: </translation>
    </message>
</context>
<context>
    <name>sondrik::ModalDialog</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>sondrik::PropDialog</name>
    <message>
        <source>Friendly name</source>
        <translation>Anzeigename</translation>
    </message>
    <message>
        <source>Manufacturer</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Manufacturer URL</source>
        <translation>Hersteller-URL</translation>
    </message>
    <message>
        <source>Model description</source>
        <translation>Modellbeschreibung</translation>
    </message>
    <message>
        <source>Model name</source>
        <translation>Modellname</translation>
    </message>
    <message>
        <source>Model number</source>
        <translation>Modellnummer</translation>
    </message>
    <message>
        <source>Model URL</source>
        <translation>Modell-URL</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>UDN</source>
        <translation>UDN</translation>
    </message>
    <message>
        <source>Presentation URL</source>
        <translation>Präsentations-URL</translation>
    </message>
    <message>
        <source>SSDP server</source>
        <translation>SSDP-Server</translation>
    </message>
    <message>
        <source>UUID</source>
        <translation>UUID</translation>
    </message>
    <message>
        <source>Firmware version</source>
        <translation>Firmware-Version</translation>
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
        <translation>Gefunden durch</translation>
    </message>
</context>
<context>
    <name>sondrik::SettingsFlow</name>
    <message>
        <source>Change settings...</source>
        <translation>Einstellungen ändern...</translation>
    </message>
    <message>
        <source>%1 was changed a moment ago and has not announced itself at its new address yet. Changing it again now may undo that change.

Change it again?</source>
        <translation>%1 wurde eben geändert und hat sich an seiner neuen Adresse noch nicht gemeldet. Eine erneute Änderung jetzt kann diese Änderung rückgängig machen.

Erneut ändern?</translation>
    </message>
    <message numerus="yes">
        <source>%n units changed a moment ago have not announced themselves at their new address yet (%1). Changing them again now may undo that change.

Change them again?</source>
        <translation>
            <numerusform>%n Gerät wurde eben geändert und hat sich an seiner neuen Adresse noch nicht gemeldet (%1). Eine erneute Änderung jetzt kann diese Änderung rückgängig machen.

Erneut ändern?</numerusform>
            <numerusform>%n Geräte wurden eben geändert und haben sich an ihrer neuen Adresse noch nicht gemeldet (%1). Eine erneute Änderung jetzt kann diese Änderung rückgängig machen.

Erneut ändern?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Change network settings of %n devices</source>
        <translation>
            <numerusform>Netzwerkeinstellungen von %n Gerät ändern</numerusform>
            <numerusform>Netzwerkeinstellungen von %n Geräten ändern</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sondrik::Sondrik2</name>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Keep listening between searches</source>
        <translation>Zwischen Suchläufen weiter mithören</translation>
    </message>
    <message>
        <source>UDP port %1 cannot be used (%2): announcements from devices cannot be heard.</source>
        <translation>UDP-Port %1 ist nicht nutzbar (%2): Ankündigungen der Geräte können nicht empfangen werden.</translation>
    </message>
    <message>
        <source>UDP port %1 is held by %2: announcements from devices cannot be heard.</source>
        <translation>UDP-Port %1 ist von %2 belegt: Ankündigungen der Geräte können nicht empfangen werden.</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Suche läuft...</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>No adapter with an IPv4 address</source>
        <translation>Kein Adapter mit IPv4-Adresse</translation>
    </message>
    <message>
        <source>Search other networks…</source>
        <translation>Andere Netzwerke durchsuchen…</translation>
    </message>
</context>
<context>
    <name>sondrik::SondrikTable</name>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Open web page</source>
        <translation>Webseite öffnen</translation>
    </message>
    <message>
        <source>Device information</source>
        <translation>Geräteinformationen</translation>
    </message>
    <message>
        <source>Change network settings</source>
        <translation>Netzwerkeinstellungen ändern</translation>
    </message>
    <message>
        <source>Copy name</source>
        <translation>Name kopieren</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Adresse kopieren</translation>
    </message>
    <message>
        <source>Copy link</source>
        <translation>Link kopieren</translation>
    </message>
    <message>
        <source>Copy UUID</source>
        <translation>UUID kopieren</translation>
    </message>
    <message>
        <source>Show columns</source>
        <translation>Spalten anzeigen</translation>
    </message>
    <message>
        <source>Adapters to search</source>
        <translation>Zu durchsuchende Adapter</translation>
    </message>
    <message>
        <source>Select the units at one address</source>
        <translation>Die Geräte an dieser Adresse auswählen</translation>
    </message>
    <message>
        <source>It gives no UUID, which the change is addressed to.</source>
        <translation>Es nennt keine UUID, an die die Änderung gerichtet wird.</translation>
    </message>
    <message>
        <source>Its firmware, %1, cannot take the change.</source>
        <translation>Seine Firmware %1 kann die Änderung nicht annehmen.</translation>
    </message>
    <message numerus="yes">
        <source>Change network settings of %n devices…</source>
        <translation>
            <numerusform>Netzwerkeinstellungen von %n Gerät ändern…</numerusform>
            <numerusform>Netzwerkeinstellungen von %n Geräten ändern…</numerusform>
        </translation>
    </message>
    <message>
        <source>Change network settings of several devices…</source>
        <translation>Netzwerkeinstellungen mehrerer Geräte ändern…</translation>
    </message>
    <message>
        <source>asking its address directly (unicast), beyond multicast&apos;s reach</source>
        <translation>direktes Fragen seiner Adresse (Unicast), außerhalb der Reichweite von Multicast</translation>
    </message>
    <message>
        <source>It was found only by asking its address directly: the change, sent by multicast on this computer&apos;s own networks, cannot reach it.</source>
        <translation>Es wurde nur durch direktes Fragen seiner Adresse gefunden: Die Änderung, per Multicast über die eigenen Netzwerke dieses Computers gesendet, erreicht es nicht.</translation>
    </message>
</context>
<context>
    <name>sondrik::SondrikTableModel</name>
    <message numerus="yes">
        <source>Address %1 is also answered by %2.</source>
        <translation>
            <numerusform>Auf Adresse %1 antwortet auch %2.</numerusform>
            <numerusform>Auf Adresse %1 antworten auch %2.</numerusform>
        </translation>
    </message>
    <message>
        <source>gone since %1</source>
        <translation>verschwunden seit %1</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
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
        <translation>Name</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Aktionen</translation>
    </message>
    <message>
        <source>SSDP Devices</source>
        <translation>SSDP-Geräte</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Legacy Protocol Devices</source>
        <translation>Geräte mit altem Protokoll</translation>
    </message>
    <message>
        <source>Its description could not be fetched: it is listed by its model and address.</source>
        <translation>Seine Beschreibung konnte nicht abgerufen werden: Es wird mit Modell und Adresse aufgeführt.</translation>
    </message>
    <message>
        <source>Adapter</source>
        <translation>Adapter</translation>
    </message>
    <message>
        <source>Its LOCATION named another host, %1: nothing was fetched from there, and it is listed by its model and the address it answered from.</source>
        <translation>Seine LOCATION nannte einen anderen Host, %1: Von dort wurde nichts abgerufen; das Gerät ist mit seinem Modell und der Adresse aufgeführt, von der es geantwortet hat.</translation>
    </message>
    <message numerus="yes">
        <source>Its UUID is also announced from %1, while it still answers here.</source>
        <translation>
            <numerusform>Seine UUID wird auch von %1 angekündigt, während es hier weiter antwortet.</numerusform>
            <numerusform>Seine UUID wird auch von %1 angekündigt, während es hier weiter antwortet.</numerusform>
        </translation>
    </message>
    <message>
        <source>Changed to %1, waiting for it to announce itself.</source>
        <translation>Auf %1 geändert; es wird gewartet, bis es sich meldet.</translation>
    </message>
    <message>
        <source>Changed to %1: at its new address.</source>
        <translation>Auf %1 geändert: unter seiner neuen Adresse.</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>It offers no web page.</source>
        <translation>Es bietet keine Webseite.</translation>
    </message>
</context>
<context>
    <name>sondrik::StatusLine</name>
    <message>
        <source>1 SSDP device</source>
        <translation>1 SSDP-Gerät</translation>
    </message>
    <message>
        <source>%1 SSDP devices</source>
        <translation>%1 SSDP-Geräte</translation>
    </message>
    <message>
        <source>1 legacy device</source>
        <translation>1 Gerät mit altem Protokoll</translation>
    </message>
    <message>
        <source>%1 legacy devices</source>
        <translation>%1 Geräte mit altem Protokoll</translation>
    </message>
    <message>
        <source>%1, %2.</source>
        <translation>%1, %2.</translation>
    </message>
    <message>
        <source>loopback address</source>
        <translation>Loopback-Adresse</translation>
    </message>
    <message>
        <source>not chosen</source>
        <translation>nicht gewählt</translation>
    </message>
    <message>
        <source>cannot bind: %1</source>
        <translation>Binden nicht möglich: %1</translation>
    </message>
    <message>
        <source>cannot send: %1</source>
        <translation>Senden nicht möglich: %1</translation>
    </message>
    <message>
        <source>Last search ended at %1.</source>
        <translation>Letzte Suche beendet um %1.</translation>
    </message>
    <message>
        <source>Adapter left out of the search: %1 (%2 of %3 searched).</source>
        <translation>Von der Suche ausgenommener Adapter: %1 (%2 von %3 durchsucht).</translation>
    </message>
    <message>
        <source>Adapters left out of the search: %1 (%2 of %3 searched).</source>
        <translation>Von der Suche ausgenommene Adapter: %1 (%2 von %3 durchsucht).</translation>
    </message>
    <message>
        <source>%1 %2 (%3)</source>
        <translation>%1 %2 (%3)</translation>
    </message>
    <message>
        <source>this computer has no IPv4 address</source>
        <translation>dieser Computer hat keine IPv4-Adresse</translation>
    </message>
    <message>
        <source>No network adapter could be searched: %1.</source>
        <translation>Kein Netzwerkadapter konnte durchsucht werden: %1.</translation>
    </message>
    <message>
        <source>The list is not kept up to date between searches.</source>
        <translation>Zwischen Suchläufen wird die Liste nicht aktualisiert.</translation>
    </message>
    <message>
        <source>Press Search or F5 to find the devices on your networks.</source>
        <translation>Drücken Sie Suchen oder F5, um die Geräte in Ihren Netzwerken zu finden.</translation>
    </message>
    <message>
        <source>Changing the settings of %1…</source>
        <translation>Einstellungen von %1 werden geändert…</translation>
    </message>
    <message>
        <source>%1 of %2 shown.</source>
        <translation>%1 von %2 angezeigt.</translation>
    </message>
    <message>
        <source>1 address answered by %1 devices.</source>
        <translation>Auf 1 Adresse antworten %1 Geräte.</translation>
    </message>
    <message>
        <source>%1 addresses answered by %2 devices.</source>
        <translation>Auf %1 Adressen antworten %2 Geräte.</translation>
    </message>
    <message>
        <source>1 device gone.</source>
        <translation>1 Gerät verschwunden.</translation>
    </message>
    <message>
        <source>%1 devices gone.</source>
        <translation>%1 Geräte verschwunden.</translation>
    </message>
    <message>
        <source>The list is full: %1 devices are listed, and further devices are not.</source>
        <translation>Die Liste ist voll: %1 Geräte sind aufgeführt, weitere Geräte werden nicht aufgeführt.</translation>
    </message>
    <message>
        <source>1 description still loading.</source>
        <translation>1 Beschreibung wird noch geladen.</translation>
    </message>
    <message>
        <source>%1 descriptions still loading.</source>
        <translation>%1 Beschreibungen werden noch geladen.</translation>
    </message>
    <message>
        <source>The computer&apos;s neighbour (ARP) table is full (%1 entries at most): descriptions wait for entries to free up. The system settings %2, %3 and %4 raise the limit.</source>
        <translation>Die Nachbartabelle (ARP) des Computers ist voll (höchstens %1 Einträge): Beschreibungen warten, bis Einträge frei werden. Die Systemeinstellungen %2, %3 und %4 heben die Grenze an.</translation>
    </message>
    <message>
        <source>No answer came on %1: multicast may be filtered on that network. “Search other networks…” under “Adapters to search” in the row menu can ask addresses directly.</source>
        <translation>Auf %1 kam keine Antwort: Multicast wird in diesem Netzwerk womöglich gefiltert. „Andere Netzwerke durchsuchen…“ unter „Zu durchsuchende Adapter“ im Zeilenmenü kann Adressen direkt fragen.</translation>
    </message>
</context>
<context>
    <name>sondrik::UnicastDialog</name>
    <message>
        <source>Search other networks</source>
        <translation>Andere Netzwerke durchsuchen</translation>
    </message>
    <message>
        <source>Multicast stops at routers, and Wi-Fi access points, switches and VLANs may filter it. Each search also asks these directly: an address (10.0.5.20), a range of 1024 addresses at most (10.0.5.0/24 or 10.0.5.10-10.0.5.50) or a description URL (http://10.0.5.20:49152/description.xml).</source>
        <translation>Multicast endet an Routern, und WLAN-Zugangspunkte, Switches und VLANs können es filtern. Jede Suche fragt zusätzlich diese direkt: eine Adresse (10.0.5.20), einen Bereich von höchstens 1024 Adressen (10.0.5.0/24 oder 10.0.5.10-10.0.5.50) oder eine Beschreibungs-URL (http://10.0.5.20:49152/description.xml).</translation>
    </message>
    <message>
        <source>Addresses searched directly</source>
        <translation>Direkt durchsuchte Adressen</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>Address, range or URL to add</source>
        <translation>Hinzuzufügende Adresse, Bereich oder URL</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>Not added: %1.</source>
        <translation>Nicht hinzugefügt: %1.</translation>
    </message>
    <message>
        <source>an address such as 10.0.5.20, a range such as 10.0.5.0/24 or 10.0.5.10-10.0.5.50, or a description URL such as http://10.0.5.20:49152/description.xml</source>
        <translation>eine Adresse wie 10.0.5.20, ein Bereich wie 10.0.5.0/24 oder 10.0.5.10-10.0.5.50 oder eine Beschreibungs-URL wie http://10.0.5.20:49152/description.xml</translation>
    </message>
    <message>
        <source>nothing typed (%1)</source>
        <translation>nichts eingegeben (%1)</translation>
    </message>
    <message>
        <source>the text holds a control character (%1)</source>
        <translation>der Text enthält ein Steuerzeichen (%1)</translation>
    </message>
    <message>
        <source>“%1”: only http and https URLs are fetched</source>
        <translation>„%1“: nur http- und https-URLs werden abgerufen</translation>
    </message>
    <message>
        <source>“%1” is not a URL that can be read</source>
        <translation>„%1“ ist keine lesbare URL</translation>
    </message>
    <message>
        <source>“%1”: the URL&apos;s host must be an IPv4 address a description may be fetched from</source>
        <translation>„%1“: der Host der URL muss eine IPv4-Adresse sein, von der eine Beschreibung abgerufen werden darf</translation>
    </message>
    <message>
        <source>“%1” is no range (%2)</source>
        <translation>„%1“ ist kein Bereich (%2)</translation>
    </message>
    <message>
        <source>“%1” holds %2 addresses; a range may hold 1024 at most (a /22)</source>
        <translation>„%1“ umfasst %2 Adressen; ein Bereich darf höchstens 1024 umfassen (ein /22)</translation>
    </message>
    <message>
        <source>“%1”: the range ends before it begins</source>
        <translation>„%1“: der Bereich endet, bevor er beginnt</translation>
    </message>
    <message>
        <source>“%1” does not begin its range; that range is %2</source>
        <translation>„%1“ ist nicht der Anfang seines Bereichs; dieser Bereich ist %2</translation>
    </message>
    <message>
        <source>“%1” holds %2, which cannot be asked (loopback, multicast or broadcast)</source>
        <translation>„%1“ umfasst %2, die nicht gefragt werden kann (Loopback, Multicast oder Broadcast)</translation>
    </message>
    <message>
        <source>“%1” is no address (%2)</source>
        <translation>„%1“ ist keine Adresse (%2)</translation>
    </message>
    <message>
        <source>“%1” cannot be asked (loopback, multicast or broadcast)</source>
        <translation>„%1“ kann nicht gefragt werden (Loopback, Multicast oder Broadcast)</translation>
    </message>
</context>
<context>
    <name>sondrik::texts</name>
    <message>
        <source>
Password can&apos;t contain control characters such as line breaks or tabs.</source>
        <translation>
Das Passwort darf keine Steuerzeichen wie Zeilenumbrüche oder Tabulatoren enthalten.</translation>
    </message>
    <message>
        <source>
IP Address can&apos;t contain control characters such as line breaks or tabs.</source>
        <translation>
Die IP-Adresse darf keine Steuerzeichen wie Zeilenumbrüche oder Tabulatoren enthalten.</translation>
    </message>
    <message>
        <source>
Network Mask can&apos;t contain control characters such as line breaks or tabs.</source>
        <translation>
Die Netzmaske darf keine Steuerzeichen wie Zeilenumbrüche oder Tabulatoren enthalten.</translation>
    </message>
    <message>
        <source>
Gateway Address can&apos;t contain control characters such as line breaks or tabs.</source>
        <translation>
Die Gateway-Adresse darf keine Steuerzeichen wie Zeilenumbrüche oder Tabulatoren enthalten.</translation>
    </message>
    <message>
        <source>
Password of this device can be %1 or less symbols long.</source>
        <translation>
Das Passwort dieses Geräts darf höchstens %1 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>
Please insert new IP address and Network Mask or choose DHCP server for IP configuration.</source>
        <translation>
Bitte geben Sie eine neue IP-Adresse und Netzmaske ein oder wählen Sie DHCP für die IP-Konfiguration.</translation>
    </message>
    <message>
        <source>IP Address format is incorrect.
Required format: #.#.#.#, where # stands for number from 0 to 255.
Example: 192.168.1.1.</source>
        <translation>Das Format der IP-Adresse ist falsch.
Erforderliches Format: #.#.#.#, wobei # für eine Zahl von 0 bis 255 steht.
Beispiel: 192.168.1.1.</translation>
    </message>
    <message>
        <source>
Network Mask format is incorrect.
Required format: #.#.#.#, where # stands for number from 0 to 255.
Example: 255.255.0.0.</source>
        <translation>
Das Format der Netzmaske ist falsch.
Erforderliches Format: #.#.#.#, wobei # für eine Zahl von 0 bis 255 steht.
Beispiel: 255.255.0.0.</translation>
    </message>
    <message>
        <source>Gateway Address format is incorrect.
Required format: #.#.#.#, where # stands for number from 0 to 255.
Example: 192.168.1.1.</source>
        <translation>Das Format der Gateway-Adresse ist falsch.
Erforderliches Format: #.#.#.#, wobei # für eine Zahl von 0 bis 255 steht.
Beispiel: 192.168.1.1.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be 0.0.0.0.
This address names no device: the device needs an address of its own.</source>
        <translation>Die IP-Adresse darf nicht 0.0.0.0 sein.
Diese Adresse bezeichnet kein Gerät: Das Gerät braucht eine eigene Adresse.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be a loopback address (127.#.#.#).
Messages to such an address never leave the device.</source>
        <translation>Die IP-Adresse darf keine Loopback-Adresse (127.#.#.#) sein.
Nachrichten an eine solche Adresse verlassen das Gerät nie.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be a multicast address (224.#.#.# to 239.#.#.#).
Such an address names a group, not one device.</source>
        <translation>Die IP-Adresse darf keine Multicast-Adresse (224.#.#.# bis 239.#.#.#) sein.
Eine solche Adresse bezeichnet eine Gruppe, nicht ein einzelnes Gerät.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be a reserved address (240.#.#.# to 255.#.#.#).
No device can be reached at such an address.</source>
        <translation>Die IP-Adresse darf keine reservierte Adresse (240.#.#.# bis 255.#.#.#) sein.
Unter einer solchen Adresse ist kein Gerät erreichbar.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be the network address of its subnet.
With this Network Mask, the first address of the subnet names the subnet itself.</source>
        <translation>Die IP-Adresse darf nicht die Netzadresse ihres Subnetzes sein.
Bei dieser Netzmaske bezeichnet die erste Adresse des Subnetzes das Subnetz selbst.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be the broadcast address of its subnet.
With this Network Mask, the last address of the subnet reaches every device in it.</source>
        <translation>Die IP-Adresse darf nicht die Broadcast-Adresse ihres Subnetzes sein.
Bei dieser Netzmaske erreicht die letzte Adresse des Subnetzes jedes Gerät darin.</translation>
    </message>
    <message>
        <source>Network Mask is not contiguous.
In binary, a mask is ones followed by zeros only.
Example: 255.255.0.0.</source>
        <translation>Die Netzmaske ist nicht zusammenhängend.
Binär besteht eine Maske nur aus Einsen, gefolgt von Nullen.
Beispiel: 255.255.0.0.</translation>
    </message>
    <message>
        <source>Network Mask can&apos;t be 0.0.0.0.
The device would take every address for one of its own subnet.</source>
        <translation>Die Netzmaske darf nicht 0.0.0.0 sein.
Das Gerät würde jede Adresse seinem eigenen Subnetz zurechnen.</translation>
    </message>
    <message>
        <source>Gateway Address is outside the subnet of the IP Address and Network Mask.
The device can only reach a gateway in its own subnet; leave the field empty for no gateway.</source>
        <translation>Die Gateway-Adresse liegt außerhalb des Subnetzes von IP-Adresse und Netzmaske.
Das Gerät erreicht nur ein Gateway im eigenen Subnetz; lassen Sie das Feld leer, wenn es kein Gateway gibt.</translation>
    </message>
    <message>
        <source>Gateway Address can&apos;t be the IP Address itself.
The gateway is another device of the subnet; leave the field empty for no gateway.</source>
        <translation>Die Gateway-Adresse darf nicht die IP-Adresse selbst sein.
Das Gateway ist ein anderes Gerät des Subnetzes; lassen Sie das Feld leer, wenn es kein Gateway gibt.</translation>
    </message>
    <message>
        <source>Success.
New settings were applied.
Please update list of the devices to find this device with the new IP address.</source>
        <translation>Erfolg.
Die neuen Einstellungen wurden übernommen.
Bitte aktualisieren Sie die Geräteliste, um dieses Gerät unter der neuen IP-Adresse zu finden.</translation>
    </message>
    <message>
        <source>Error.
Something went wrong while setting new settings.
Please check inserted values and try again.</source>
        <translation>Fehler.
Beim Übernehmen der neuen Einstellungen ist etwas schiefgegangen.
Bitte prüfen Sie die eingegebenen Werte und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Password is too long</source>
        <translation>Passwort zu lang</translation>
    </message>
    <message>
        <source>

%1 did not confirm the new settings in time. A wrong password, or a device that this computer cannot reach (another network, a cable, its power), are the likely causes.</source>
        <translation>

%1 hat die neuen Einstellungen nicht rechtzeitig bestätigt. Wahrscheinliche Ursachen sind ein falsches Passwort oder ein Gerät, das dieser Computer nicht erreicht (ein anderes Netzwerk, ein Kabel, seine Stromversorgung).</translation>
    </message>
    <message>
        <source>

The device did not confirm the new settings in time. A wrong password, or a device that this computer cannot reach (another network, a cable, its power), are the likely causes.</source>
        <translation>

Das Gerät hat die neuen Einstellungen nicht rechtzeitig bestätigt. Wahrscheinliche Ursachen sind ein falsches Passwort oder ein Gerät, das dieser Computer nicht erreicht (ein anderes Netzwerk, ein Kabel, seine Stromversorgung).</translation>
    </message>
    <message>
        <source>The device will not be reachable from this computer afterwards: %1 is on none of its networks.

Send the settings anyway?</source>
        <translation>Das Gerät wird danach von diesem Computer aus nicht mehr erreichbar sein: %1 liegt in keinem seiner Netzwerke.

Einstellungen trotzdem senden?</translation>
    </message>
    <message>
        <source>Device out of reach</source>
        <translation>Gerät nicht erreichbar</translation>
    </message>
    <message>
        <source>The device confirmed the change.</source>
        <translation>Das Gerät hat die Änderung bestätigt.</translation>
    </message>
    <message>
        <source>The device was found at the new address.</source>
        <translation>Das Gerät wurde unter der neuen Adresse gefunden.</translation>
    </message>
    <message>
        <source>The device confirmed the change and was found at the new address.</source>
        <translation>Das Gerät hat die Änderung bestätigt und wurde unter der neuen Adresse gefunden.</translation>
    </message>
</context>
</TS>
