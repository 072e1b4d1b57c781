<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>main</name>
    <message>
        <source>Sondrik 2 cannot start.

%1.</source>
        <translation>Sondrik 2 ne peut pas démarrer.

%1.</translation>
    </message>
</context>
<context>
    <name>sondrik::BatchDialog</name>
    <message>
        <source>Password for all: </source>
        <translation>Mot de passe pour tous&#xa0;: </translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Get IP from DHCP: </source>
        <translation>Obtenir l&apos;IP par DHCP&#xa0;: </translation>
    </message>
    <message>
        <source>Get IP from DHCP for all</source>
        <translation>Obtenir l&apos;IP par DHCP pour tous</translation>
    </message>
    <message>
        <source>First address: </source>
        <translation>Première adresse&#xa0;: </translation>
    </message>
    <message>
        <source>First address</source>
        <translation>Première adresse</translation>
    </message>
    <message>
        <source>Network mask: </source>
        <translation>Masque réseau&#xa0;: </translation>
    </message>
    <message>
        <source>Network mask</source>
        <translation>Masque réseau</translation>
    </message>
    <message>
        <source>Default gateway (optional): </source>
        <translation>Passerelle par défaut (facultative)&#xa0;: </translation>
    </message>
    <message>
        <source>Default gateway, optional</source>
        <translation>Passerelle par défaut, facultative</translation>
    </message>
    <message>
        <source>Devices left out</source>
        <translation>Appareils laissés de côté</translation>
    </message>
    <message>
        <source>Devices to change</source>
        <translation>Appareils à modifier</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>UUID</source>
        <translation>UUID</translation>
    </message>
    <message>
        <source>Current address</source>
        <translation>Adresse actuelle</translation>
    </message>
    <message>
        <source>New address</source>
        <translation>Nouvelle adresse</translation>
    </message>
    <message>
        <source>State</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Devices done</source>
        <translation>Appareils traités</translation>
    </message>
    <message>
        <source>%v of %m done</source>
        <translation>%v sur %m traités</translation>
    </message>
    <message>
        <source>Try the failed again</source>
        <translation>Réessayer les échecs</translation>
    </message>
    <message>
        <source>Save report…</source>
        <translation>Enregistrer le rapport…</translation>
    </message>
    <message>
        <source>Save report</source>
        <translation>Enregistrer le rapport</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>en attente</translation>
    </message>
    <message>
        <source>sent</source>
        <translation>envoyé</translation>
    </message>
    <message>
        <source>confirmed</source>
        <translation>confirmé</translation>
    </message>
    <message>
        <source>found at the new address</source>
        <translation>trouvé à la nouvelle adresse</translation>
    </message>
    <message>
        <source>not confirmed</source>
        <translation>non confirmé</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>annulé</translation>
    </message>
    <message>
        <source>given to another unit too</source>
        <translation>attribuée aussi à un autre appareil</translation>
    </message>
    <message>
        <source>already used by %1</source>
        <translation>déjà utilisée par %1</translation>
    </message>
    <message>
        <source>a host answers there</source>
        <translation>un hôte y répond</translation>
    </message>
    <message>
        <source>Password problem</source>
        <translation>Problème de mot de passe</translation>
    </message>
    <message>
        <source>Change 1 device</source>
        <translation>Modifier 1 appareil</translation>
    </message>
    <message numerus="yes">
        <source>Change %n devices</source>
        <translation>
            <numerusform>Modifier %n appareil</numerusform>
            <numerusform>Modifier %n appareils</numerusform>
        </translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Stopping the changes not confirmed yet…</source>
        <translation>Arrêt des modifications pas encore confirmées…</translation>
    </message>
    <message>
        <source>Changing 1 device…</source>
        <translation>Modification de 1 appareil…</translation>
    </message>
    <message numerus="yes">
        <source>Changing %n devices…</source>
        <translation>
            <numerusform>Modification de %n appareil…</numerusform>
            <numerusform>Modification de %n appareils…</numerusform>
        </translation>
    </message>
    <message>
        <source>1 device cannot take its new settings; its row says why.</source>
        <translation>1 appareil ne peut pas prendre ses nouveaux paramètres&#xa0;; sa ligne indique pourquoi.</translation>
    </message>
    <message numerus="yes">
        <source>%n devices cannot take their new settings; their rows say why.</source>
        <translation>
            <numerusform>%n appareil ne peut pas prendre ses nouveaux paramètres&#xa0;; sa ligne indique pourquoi.</numerusform>
            <numerusform>%n appareils ne peuvent pas prendre leurs nouveaux paramètres&#xa0;; leurs lignes indiquent pourquoi.</numerusform>
        </translation>
    </message>
    <message>
        <source>Looking for hosts at the new addresses…</source>
        <translation>Recherche d&apos;hôtes aux nouvelles adresses…</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message numerus="yes">
        <source>%n devices will not be reachable from this computer afterwards: %1 are on none of its networks.

Send the settings anyway?</source>
        <translation>
            <numerusform>%n appareil ne sera plus joignable depuis cet ordinateur&#xa0;: %1 n&apos;est sur aucun de ses réseaux.

Envoyer les paramètres quand même&#xa0;?</numerusform>
            <numerusform>%n appareils ne seront plus joignables depuis cet ordinateur&#xa0;: %1 ne sont sur aucun de ses réseaux.

Envoyer les paramètres quand même&#xa0;?</numerusform>
        </translation>
    </message>
    <message>
        <source>The device changed.</source>
        <translation>L&apos;appareil a été modifié.</translation>
    </message>
    <message numerus="yes">
        <source>All %n devices changed.</source>
        <translation>
            <numerusform>%n appareil modifié.</numerusform>
            <numerusform>Les %n appareils ont été modifiés.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 of %2 changed</source>
        <translation>%1 sur %2 modifiés</translation>
    </message>
    <message numerus="yes">
        <source>%n did not confirm: a wrong password or a unit out of reach are the likely causes</source>
        <translation>
            <numerusform>%n n&apos;a pas confirmé&#xa0;: un mot de passe erroné ou un appareil hors de portée en sont les causes probables</numerusform>
            <numerusform>%n n&apos;ont pas confirmé&#xa0;: un mot de passe erroné ou un appareil hors de portée en sont les causes probables</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n cancelled</source>
        <translation>
            <numerusform>%n annulé</numerusform>
            <numerusform>%n annulés</numerusform>
        </translation>
    </message>
    <message>
        <source>The report could not be written to %1:
%2</source>
        <translation>Impossible d&apos;écrire le rapport dans %1&#xa0;:
%2</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Fichiers CSV (*.csv)</translation>
    </message>
    <message>
        <source>JSON files (*.json)</source>
        <translation>Fichiers JSON (*.json)</translation>
    </message>
    <message>
        <source>1 selected device cannot join the batch:</source>
        <translation>1 appareil sélectionné ne peut pas faire partie du lot&#xa0;:</translation>
    </message>
    <message numerus="yes">
        <source>%n selected devices cannot join the batch:</source>
        <translation>
            <numerusform>%n appareil sélectionné ne peut pas faire partie du lot&#xa0;:</numerusform>
            <numerusform>%n appareils sélectionnés ne peuvent pas faire partie du lot&#xa0;:</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1&#xa0;: %2</translation>
    </message>
</context>
<context>
    <name>sondrik::ButtonSettings</name>
    <message>
        <source>Change network settings...</source>
        <translation>Modifier les paramètres réseau...</translation>
    </message>
    <message>
        <source>Change network settings...

Change of the network settings in this firmware version is unavailable</source>
        <translation>Modifier les paramètres réseau...

La modification des paramètres réseau n&apos;est pas disponible dans cette version du firmware</translation>
    </message>
    <message>
        <source>Device information</source>
        <translation>Informations sur l&apos;appareil</translation>
    </message>
    <message>
        <source>Change network settings</source>
        <translation>Modifier les paramètres réseau</translation>
    </message>
    <message>
        <source>Change network settings...

This device was found only by asking its address directly. A settings change travels by multicast on this computer&apos;s own networks and cannot reach it.</source>
        <translation>Modifier les paramètres réseau...

Cet appareil n’a été trouvé qu’en interrogeant directement son adresse. Une modification des paramètres passe par multicast sur les réseaux propres à cet ordinateur et ne peut pas l’atteindre.</translation>
    </message>
</context>
<context>
    <name>sondrik::DeviceView</name>
    <message>
        <source>Devices</source>
        <translation>Appareils</translation>
    </message>
</context>
<context>
    <name>sondrik::ListExportAction</name>
    <message>
        <source>Export list…</source>
        <translation>Exporter la liste…</translation>
    </message>
    <message>
        <source>Export list</source>
        <translation>Exporter la liste</translation>
    </message>
    <message>
        <source>Export the 1 row shown (the filter hides %1)</source>
        <translation>Exporter la ligne affichée (le filtre en masque %1)</translation>
    </message>
    <message>
        <source>Export the %1 rows shown (the filter hides %2)</source>
        <translation>Exporter les %1 lignes affichées (le filtre en masque %2)</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Fichiers CSV (*.csv)</translation>
    </message>
    <message>
        <source>JSON files (*.json)</source>
        <translation>Fichiers JSON (*.json)</translation>
    </message>
    <message>
        <source>The list could not be written to %1:
%2</source>
        <translation>Impossible d&apos;écrire la liste dans %1&#xa0;:
%2</translation>
    </message>
</context>
<context>
    <name>sondrik::MIPASDialog</name>
    <message>
        <source>Device: </source>
        <translation>Appareil&#xa0;: </translation>
    </message>
    <message>
        <source>UUID: </source>
        <translation>UUID&#xa0;: </translation>
    </message>
    <message>
        <source>Current address: </source>
        <translation>Adresse actuelle&#xa0;: </translation>
    </message>
    <message>
        <source>Found on adapter: </source>
        <translation>Trouvé sur l&apos;adaptateur&#xa0;: </translation>
    </message>
    <message>
        <source>Password: </source>
        <translation>Mot de passe&#xa0;: </translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Network settings</source>
        <translation>Paramètres réseau</translation>
    </message>
    <message>
        <source>Get IP from DHCP: </source>
        <translation>Obtenir l&apos;IP par DHCP&#xa0;: </translation>
    </message>
    <message>
        <source>IP address: </source>
        <translation>Adresse IP&#xa0;: </translation>
    </message>
    <message>
        <source>Network Mask: </source>
        <translation>Masque réseau&#xa0;: </translation>
    </message>
    <message>
        <source>Default Gateway: </source>
        <translation>Passerelle par défaut&#xa0;: </translation>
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
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>sondrik::PropDialog</name>
    <message>
        <source>Friendly name</source>
        <translation>Nom convivial</translation>
    </message>
    <message>
        <source>Manufacturer</source>
        <translation>Fabricant</translation>
    </message>
    <message>
        <source>Manufacturer URL</source>
        <translation>URL du fabricant</translation>
    </message>
    <message>
        <source>Model description</source>
        <translation>Description du modèle</translation>
    </message>
    <message>
        <source>Model name</source>
        <translation>Nom du modèle</translation>
    </message>
    <message>
        <source>Model number</source>
        <translation>Numéro de modèle</translation>
    </message>
    <message>
        <source>Model URL</source>
        <translation>URL du modèle</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Numéro de série</translation>
    </message>
    <message>
        <source>UDN</source>
        <translation>UDN</translation>
    </message>
    <message>
        <source>Presentation URL</source>
        <translation>URL de présentation</translation>
    </message>
    <message>
        <source>SSDP server</source>
        <translation>Serveur SSDP</translation>
    </message>
    <message>
        <source>UUID</source>
        <translation>UUID</translation>
    </message>
    <message>
        <source>Firmware version</source>
        <translation>Version du firmware</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>%1: </source>
        <translation>%1&#xa0;: </translation>
    </message>
    <message>
        <source>Found by</source>
        <translation>Trouvé en</translation>
    </message>
</context>
<context>
    <name>sondrik::SettingsFlow</name>
    <message>
        <source>Change settings...</source>
        <translation>Modifier les paramètres...</translation>
    </message>
    <message>
        <source>%1 was changed a moment ago and has not announced itself at its new address yet. Changing it again now may undo that change.

Change it again?</source>
        <translation>%1 a été modifié il y a un instant et ne s’est pas encore annoncé à sa nouvelle adresse. Le modifier de nouveau maintenant peut annuler cette modification.

Le modifier de nouveau ?</translation>
    </message>
    <message numerus="yes">
        <source>%n units changed a moment ago have not announced themselves at their new address yet (%1). Changing them again now may undo that change.

Change them again?</source>
        <translation>
            <numerusform>%n appareil a été modifié il y a un instant et ne s’est pas encore annoncé à sa nouvelle adresse (%1). Le modifier de nouveau maintenant peut annuler cette modification.

Le modifier de nouveau ?</numerusform>
            <numerusform>%n appareils ont été modifiés il y a un instant et ne se sont pas encore annoncés à leur nouvelle adresse (%1). Les modifier de nouveau maintenant peut annuler cette modification.

Les modifier de nouveau ?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Change network settings of %n devices</source>
        <translation>
            <numerusform>Modifier les paramètres réseau de %n appareil</numerusform>
            <numerusform>Modifier les paramètres réseau de %n appareils</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sondrik::Sondrik2</name>
    <message>
        <source>Search</source>
        <translation>Rechercher</translation>
    </message>
    <message>
        <source>Keep listening between searches</source>
        <translation>Rester à l&apos;écoute entre les recherches</translation>
    </message>
    <message>
        <source>UDP port %1 cannot be used (%2): announcements from devices cannot be heard.</source>
        <translation>Le port UDP %1 est inutilisable (%2)&#xa0;: les annonces des appareils ne peuvent pas être reçues.</translation>
    </message>
    <message>
        <source>UDP port %1 is held by %2: announcements from devices cannot be heard.</source>
        <translation>Le port UDP %1 est occupé par %2&#xa0;: les annonces des appareils ne peuvent pas être reçues.</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Recherche...</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>No adapter with an IPv4 address</source>
        <translation>Aucun adaptateur avec une adresse IPv4</translation>
    </message>
    <message>
        <source>Search other networks…</source>
        <translation>Rechercher sur d’autres réseaux…</translation>
    </message>
</context>
<context>
    <name>sondrik::SondrikTable</name>
    <message>
        <source>Filter</source>
        <translation>Filtrer</translation>
    </message>
    <message>
        <source>Open web page</source>
        <translation>Ouvrir la page web</translation>
    </message>
    <message>
        <source>Device information</source>
        <translation>Informations sur l&apos;appareil</translation>
    </message>
    <message>
        <source>Change network settings</source>
        <translation>Modifier les paramètres réseau</translation>
    </message>
    <message>
        <source>Copy name</source>
        <translation>Copier le nom</translation>
    </message>
    <message>
        <source>Copy address</source>
        <translation>Copier l&apos;adresse</translation>
    </message>
    <message>
        <source>Copy link</source>
        <translation>Copier le lien</translation>
    </message>
    <message>
        <source>Copy UUID</source>
        <translation>Copier l&apos;UUID</translation>
    </message>
    <message>
        <source>Show columns</source>
        <translation>Afficher les colonnes</translation>
    </message>
    <message>
        <source>Adapters to search</source>
        <translation>Adaptateurs à parcourir</translation>
    </message>
    <message>
        <source>Select the units at one address</source>
        <translation>Sélectionner les appareils de cette adresse</translation>
    </message>
    <message>
        <source>It gives no UUID, which the change is addressed to.</source>
        <translation>Il ne donne pas d’UUID, à laquelle la modification est adressée.</translation>
    </message>
    <message>
        <source>Its firmware, %1, cannot take the change.</source>
        <translation>Son micrologiciel, %1, ne peut pas recevoir la modification.</translation>
    </message>
    <message numerus="yes">
        <source>Change network settings of %n devices…</source>
        <translation>
            <numerusform>Modifier les paramètres réseau de %n appareil…</numerusform>
            <numerusform>Modifier les paramètres réseau de %n appareils…</numerusform>
        </translation>
    </message>
    <message>
        <source>Change network settings of several devices…</source>
        <translation>Modifier les paramètres réseau de plusieurs appareils…</translation>
    </message>
    <message>
        <source>asking its address directly (unicast), beyond multicast&apos;s reach</source>
        <translation>interrogeant directement son adresse (unicast), hors de portée du multicast</translation>
    </message>
    <message>
        <source>It was found only by asking its address directly: the change, sent by multicast on this computer&apos;s own networks, cannot reach it.</source>
        <translation>Il n’a été trouvé qu’en interrogeant directement son adresse : la modification, envoyée par multicast sur les réseaux propres à cet ordinateur, ne peut pas l’atteindre.</translation>
    </message>
</context>
<context>
    <name>sondrik::SondrikTableModel</name>
    <message numerus="yes">
        <source>Address %1 is also answered by %2.</source>
        <translation>
            <numerusform>L&apos;appareil %2 répond aussi à l&apos;adresse %1.</numerusform>
            <numerusform>Les appareils %2 répondent aussi à l&apos;adresse %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>gone since %1</source>
        <translation>disparu depuis %1</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modèle</translation>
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
        <translation>Nom</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>Lien</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>SSDP Devices</source>
        <translation>Appareils SSDP</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>Legacy Protocol Devices</source>
        <translation>Appareils (ancien protocole)</translation>
    </message>
    <message>
        <source>Its description could not be fetched: it is listed by its model and address.</source>
        <translation>Sa description n&apos;a pas pu être récupérée : il est listé par son modèle et son adresse.</translation>
    </message>
    <message>
        <source>Adapter</source>
        <translation>Adaptateur</translation>
    </message>
    <message>
        <source>Its LOCATION named another host, %1: nothing was fetched from there, and it is listed by its model and the address it answered from.</source>
        <translation>Son LOCATION désignait un autre hôte, %1&#xa0;: rien n&apos;y a été récupéré, et l&apos;appareil figure sous son modèle et l&apos;adresse d&apos;où il a répondu.</translation>
    </message>
    <message numerus="yes">
        <source>Its UUID is also announced from %1, while it still answers here.</source>
        <translation>
            <numerusform>Son UUID est aussi annoncé depuis %1, alors qu&apos;il répond toujours ici.</numerusform>
            <numerusform>Son UUID est aussi annoncé depuis %1, alors qu&apos;il répond toujours ici.</numerusform>
        </translation>
    </message>
    <message>
        <source>Changed to %1, waiting for it to announce itself.</source>
        <translation>Changé en %1, en attente de son annonce.</translation>
    </message>
    <message>
        <source>Changed to %1: at its new address.</source>
        <translation>Changé en %1 : à sa nouvelle adresse.</translation>
    </message>
    <message>
        <source>Serial number</source>
        <translation>Numéro de série</translation>
    </message>
    <message>
        <source>It offers no web page.</source>
        <translation>Il ne propose aucune page web.</translation>
    </message>
</context>
<context>
    <name>sondrik::StatusLine</name>
    <message>
        <source>1 SSDP device</source>
        <translation>1 appareil SSDP</translation>
    </message>
    <message>
        <source>%1 SSDP devices</source>
        <translation>%1 appareils SSDP</translation>
    </message>
    <message>
        <source>1 legacy device</source>
        <translation>1 appareil (ancien protocole)</translation>
    </message>
    <message>
        <source>%1 legacy devices</source>
        <translation>%1 appareils (ancien protocole)</translation>
    </message>
    <message>
        <source>%1, %2.</source>
        <translation>%1, %2.</translation>
    </message>
    <message>
        <source>loopback address</source>
        <translation>adresse de bouclage</translation>
    </message>
    <message>
        <source>not chosen</source>
        <translation>non choisie</translation>
    </message>
    <message>
        <source>cannot bind: %1</source>
        <translation>liaison impossible : %1</translation>
    </message>
    <message>
        <source>cannot send: %1</source>
        <translation>envoi impossible : %1</translation>
    </message>
    <message>
        <source>Last search ended at %1.</source>
        <translation>Dernière recherche terminée à %1.</translation>
    </message>
    <message>
        <source>Adapter left out of the search: %1 (%2 of %3 searched).</source>
        <translation>Adaptateur exclu de la recherche&#xa0;: %1 (%2 sur %3 parcourus).</translation>
    </message>
    <message>
        <source>Adapters left out of the search: %1 (%2 of %3 searched).</source>
        <translation>Adaptateurs exclus de la recherche&#xa0;: %1 (%2 sur %3 parcourus).</translation>
    </message>
    <message>
        <source>%1 %2 (%3)</source>
        <translation>%1 %2 (%3)</translation>
    </message>
    <message>
        <source>this computer has no IPv4 address</source>
        <translation>cet ordinateur n&apos;a aucune adresse IPv4</translation>
    </message>
    <message>
        <source>No network adapter could be searched: %1.</source>
        <translation>Aucun adaptateur réseau n&apos;a pu être parcouru : %1.</translation>
    </message>
    <message>
        <source>The list is not kept up to date between searches.</source>
        <translation>La liste n&apos;est pas tenue à jour entre les recherches.</translation>
    </message>
    <message>
        <source>Press Search or F5 to find the devices on your networks.</source>
        <translation>Appuyez sur Rechercher ou F5 pour trouver les appareils de vos réseaux.</translation>
    </message>
    <message>
        <source>Changing the settings of %1…</source>
        <translation>Modification des paramètres de %1…</translation>
    </message>
    <message>
        <source>%1 of %2 shown.</source>
        <translation>%1 sur %2 affichés.</translation>
    </message>
    <message>
        <source>1 address answered by %1 devices.</source>
        <translation>1 adresse partagée par %1 appareils.</translation>
    </message>
    <message>
        <source>%1 addresses answered by %2 devices.</source>
        <translation>%1 adresses partagées par %2 appareils.</translation>
    </message>
    <message>
        <source>1 device gone.</source>
        <translation>1 appareil disparu.</translation>
    </message>
    <message>
        <source>%1 devices gone.</source>
        <translation>%1 appareils disparus.</translation>
    </message>
    <message>
        <source>The list is full: %1 devices are listed, and further devices are not.</source>
        <translation>La liste est pleine&#xa0;: %1 appareils y figurent, les suivants n&apos;y figurent pas.</translation>
    </message>
    <message>
        <source>1 description still loading.</source>
        <translation>1 description en cours de chargement.</translation>
    </message>
    <message>
        <source>%1 descriptions still loading.</source>
        <translation>%1 descriptions en cours de chargement.</translation>
    </message>
    <message>
        <source>The computer&apos;s neighbour (ARP) table is full (%1 entries at most): descriptions wait for entries to free up. The system settings %2, %3 and %4 raise the limit.</source>
        <translation>La table de voisinage (ARP) de l&apos;ordinateur est pleine (%1 entrées au maximum)&#xa0;: les descriptions attendent que des entrées se libèrent. Les paramètres système %2, %3 et %4 permettent de relever la limite.</translation>
    </message>
    <message>
        <source>No answer came on %1: multicast may be filtered on that network. “Search other networks…” under “Adapters to search” in the row menu can ask addresses directly.</source>
        <translation>Aucune réponse sur %1 : le multicast est peut-être filtré sur ce réseau. « Rechercher sur d’autres réseaux… » sous « Adaptateurs à parcourir » dans le menu de la ligne peut interroger des adresses directement.</translation>
    </message>
</context>
<context>
    <name>sondrik::UnicastDialog</name>
    <message>
        <source>Search other networks</source>
        <translation>Rechercher sur d’autres réseaux</translation>
    </message>
    <message>
        <source>Multicast stops at routers, and Wi-Fi access points, switches and VLANs may filter it. Each search also asks these directly: an address (10.0.5.20), a range of 1024 addresses at most (10.0.5.0/24 or 10.0.5.10-10.0.5.50) or a description URL (http://10.0.5.20:49152/description.xml).</source>
        <translation>Le multicast s’arrête aux routeurs, et les points d’accès Wi-Fi, les commutateurs et les VLAN peuvent le filtrer. Chaque recherche interroge aussi directement ceux-ci : une adresse (10.0.5.20), une plage de 1024 adresses au plus (10.0.5.0/24 ou 10.0.5.10-10.0.5.50) ou l’URL d’une description (http://10.0.5.20:49152/description.xml).</translation>
    </message>
    <message>
        <source>Addresses searched directly</source>
        <translation>Adresses interrogées directement</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Retirer</translation>
    </message>
    <message>
        <source>Address, range or URL to add</source>
        <translation>Adresse, plage ou URL à ajouter</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Ajouter</translation>
    </message>
    <message>
        <source>Not added: %1.</source>
        <translation>Non ajouté : %1.</translation>
    </message>
    <message>
        <source>an address such as 10.0.5.20, a range such as 10.0.5.0/24 or 10.0.5.10-10.0.5.50, or a description URL such as http://10.0.5.20:49152/description.xml</source>
        <translation>une adresse comme 10.0.5.20, une plage comme 10.0.5.0/24 ou 10.0.5.10-10.0.5.50, ou l’URL d’une description comme http://10.0.5.20:49152/description.xml</translation>
    </message>
    <message>
        <source>nothing typed (%1)</source>
        <translation>rien n’a été saisi (%1)</translation>
    </message>
    <message>
        <source>the text holds a control character (%1)</source>
        <translation>le texte contient un caractère de contrôle (%1)</translation>
    </message>
    <message>
        <source>“%1”: only http and https URLs are fetched</source>
        <translation>« %1 » : seules les URL http et https sont récupérées</translation>
    </message>
    <message>
        <source>“%1” is not a URL that can be read</source>
        <translation>« %1 » n’est pas une URL lisible</translation>
    </message>
    <message>
        <source>“%1”: the URL&apos;s host must be an IPv4 address a description may be fetched from</source>
        <translation>« %1 » : l’hôte de l’URL doit être une adresse IPv4 d’où une description peut être récupérée</translation>
    </message>
    <message>
        <source>“%1” is no range (%2)</source>
        <translation>« %1 » n’est pas une plage (%2)</translation>
    </message>
    <message>
        <source>“%1” holds %2 addresses; a range may hold 1024 at most (a /22)</source>
        <translation>« %1 » contient %2 adresses ; une plage en contient 1024 au plus (un /22)</translation>
    </message>
    <message>
        <source>“%1”: the range ends before it begins</source>
        <translation>« %1 » : la plage finit avant de commencer</translation>
    </message>
    <message>
        <source>“%1” does not begin its range; that range is %2</source>
        <translation>« %1 » ne commence pas sa plage ; cette plage est %2</translation>
    </message>
    <message>
        <source>“%1” holds %2, which cannot be asked (loopback, multicast or broadcast)</source>
        <translation>« %1 » contient %2, qui ne peut pas être interrogée (loopback, multicast ou broadcast)</translation>
    </message>
    <message>
        <source>“%1” is no address (%2)</source>
        <translation>« %1 » n’est pas une adresse (%2)</translation>
    </message>
    <message>
        <source>“%1” cannot be asked (loopback, multicast or broadcast)</source>
        <translation>« %1 » ne peut pas être interrogée (loopback, multicast ou broadcast)</translation>
    </message>
</context>
<context>
    <name>sondrik::texts</name>
    <message>
        <source>
Password can&apos;t contain control characters such as line breaks or tabs.</source>
        <translation>
Le mot de passe ne peut pas contenir de caractères de contrôle, comme des sauts de ligne ou des tabulations.</translation>
    </message>
    <message>
        <source>
IP Address can&apos;t contain control characters such as line breaks or tabs.</source>
        <translation>
L&apos;adresse IP ne peut pas contenir de caractères de contrôle, comme des sauts de ligne ou des tabulations.</translation>
    </message>
    <message>
        <source>
Network Mask can&apos;t contain control characters such as line breaks or tabs.</source>
        <translation>
Le masque réseau ne peut pas contenir de caractères de contrôle, comme des sauts de ligne ou des tabulations.</translation>
    </message>
    <message>
        <source>
Gateway Address can&apos;t contain control characters such as line breaks or tabs.</source>
        <translation>
L&apos;adresse de la passerelle ne peut pas contenir de caractères de contrôle, comme des sauts de ligne ou des tabulations.</translation>
    </message>
    <message>
        <source>
Password of this device can be %1 or less symbols long.</source>
        <translation>
Le mot de passe de cet appareil ne peut pas dépasser %1 caractères.</translation>
    </message>
    <message>
        <source>
Please insert new IP address and Network Mask or choose DHCP server for IP configuration.</source>
        <translation>
Veuillez saisir une nouvelle adresse IP et un masque réseau, ou choisir la configuration IP par un serveur DHCP.</translation>
    </message>
    <message>
        <source>IP Address format is incorrect.
Required format: #.#.#.#, where # stands for number from 0 to 255.
Example: 192.168.1.1.</source>
        <translation>Le format de l&apos;adresse IP est incorrect.
Format requis&#xa0;: #.#.#.#, où # est un nombre de 0 à 255.
Exemple&#xa0;: 192.168.1.1.</translation>
    </message>
    <message>
        <source>
Network Mask format is incorrect.
Required format: #.#.#.#, where # stands for number from 0 to 255.
Example: 255.255.0.0.</source>
        <translation>
Le format du masque réseau est incorrect.
Format requis&#xa0;: #.#.#.#, où # est un nombre de 0 à 255.
Exemple&#xa0;: 255.255.0.0.</translation>
    </message>
    <message>
        <source>Gateway Address format is incorrect.
Required format: #.#.#.#, where # stands for number from 0 to 255.
Example: 192.168.1.1.</source>
        <translation>Le format de l&apos;adresse de la passerelle est incorrect.
Format requis&#xa0;: #.#.#.#, où # est un nombre de 0 à 255.
Exemple&#xa0;: 192.168.1.1.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be 0.0.0.0.
This address names no device: the device needs an address of its own.</source>
        <translation>L&apos;adresse IP ne peut pas être 0.0.0.0.
Cette adresse ne désigne aucun appareil&#xa0;: l&apos;appareil a besoin d&apos;une adresse qui lui soit propre.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be a loopback address (127.#.#.#).
Messages to such an address never leave the device.</source>
        <translation>L&apos;adresse IP ne peut pas être une adresse de bouclage (127.#.#.#).
Les messages envoyés à une telle adresse ne quittent jamais l&apos;appareil.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be a multicast address (224.#.#.# to 239.#.#.#).
Such an address names a group, not one device.</source>
        <translation>L&apos;adresse IP ne peut pas être une adresse multicast (224.#.#.# à 239.#.#.#).
Une telle adresse désigne un groupe, et non un seul appareil.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be a reserved address (240.#.#.# to 255.#.#.#).
No device can be reached at such an address.</source>
        <translation>L&apos;adresse IP ne peut pas être une adresse réservée (240.#.#.# à 255.#.#.#).
Aucun appareil n&apos;est joignable à une telle adresse.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be the network address of its subnet.
With this Network Mask, the first address of the subnet names the subnet itself.</source>
        <translation>L&apos;adresse IP ne peut pas être l&apos;adresse réseau de son sous-réseau.
Avec ce masque réseau, la première adresse du sous-réseau désigne le sous-réseau lui-même.</translation>
    </message>
    <message>
        <source>IP Address can&apos;t be the broadcast address of its subnet.
With this Network Mask, the last address of the subnet reaches every device in it.</source>
        <translation>L&apos;adresse IP ne peut pas être l&apos;adresse de diffusion de son sous-réseau.
Avec ce masque réseau, la dernière adresse du sous-réseau atteint tous les appareils de celui-ci.</translation>
    </message>
    <message>
        <source>Network Mask is not contiguous.
In binary, a mask is ones followed by zeros only.
Example: 255.255.0.0.</source>
        <translation>Le masque réseau n&apos;est pas contigu.
En binaire, un masque ne comporte que des uns suivis de zéros.
Exemple&#xa0;: 255.255.0.0.</translation>
    </message>
    <message>
        <source>Network Mask can&apos;t be 0.0.0.0.
The device would take every address for one of its own subnet.</source>
        <translation>Le masque réseau ne peut pas être 0.0.0.0.
L&apos;appareil considérerait chaque adresse comme une adresse de son propre sous-réseau.</translation>
    </message>
    <message>
        <source>Gateway Address is outside the subnet of the IP Address and Network Mask.
The device can only reach a gateway in its own subnet; leave the field empty for no gateway.</source>
        <translation>L&apos;adresse de la passerelle est hors du sous-réseau défini par l&apos;adresse IP et le masque réseau.
L&apos;appareil ne peut joindre qu&apos;une passerelle de son propre sous-réseau&#xa0;; laissez le champ vide pour n&apos;utiliser aucune passerelle.</translation>
    </message>
    <message>
        <source>Gateway Address can&apos;t be the IP Address itself.
The gateway is another device of the subnet; leave the field empty for no gateway.</source>
        <translation>L&apos;adresse de la passerelle ne peut pas être l&apos;adresse IP elle-même.
La passerelle est un autre appareil du sous-réseau&#xa0;; laissez le champ vide pour n&apos;utiliser aucune passerelle.</translation>
    </message>
    <message>
        <source>Success.
New settings were applied.
Please update list of the devices to find this device with the new IP address.</source>
        <translation>Succès.
Les nouveaux paramètres ont été appliqués.
Veuillez mettre à jour la liste des appareils pour retrouver cet appareil à sa nouvelle adresse IP.</translation>
    </message>
    <message>
        <source>Error.
Something went wrong while setting new settings.
Please check inserted values and try again.</source>
        <translation>Erreur.
Un problème est survenu lors de l&apos;application des nouveaux paramètres.
Veuillez vérifier les valeurs saisies et réessayer.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>Password is too long</source>
        <translation>Mot de passe trop long</translation>
    </message>
    <message>
        <source>

%1 did not confirm the new settings in time. A wrong password, or a device that this computer cannot reach (another network, a cable, its power), are the likely causes.</source>
        <translation>

%1 n&apos;a pas confirmé les nouveaux paramètres à temps. Causes probables&#xa0;: un mot de passe erroné, ou un appareil que cet ordinateur ne peut pas joindre (un autre réseau, un câble, son alimentation).</translation>
    </message>
    <message>
        <source>

The device did not confirm the new settings in time. A wrong password, or a device that this computer cannot reach (another network, a cable, its power), are the likely causes.</source>
        <translation>

L&apos;appareil n&apos;a pas confirmé les nouveaux paramètres à temps. Causes probables&#xa0;: un mot de passe erroné, ou un appareil que cet ordinateur ne peut pas joindre (un autre réseau, un câble, son alimentation).</translation>
    </message>
    <message>
        <source>The device will not be reachable from this computer afterwards: %1 is on none of its networks.

Send the settings anyway?</source>
        <translation>L&apos;appareil ne sera plus joignable depuis cet ordinateur&#xa0;: %1 n&apos;est sur aucun de ses réseaux.

Envoyer les paramètres quand même&#xa0;?</translation>
    </message>
    <message>
        <source>Device out of reach</source>
        <translation>Appareil hors de portée</translation>
    </message>
    <message>
        <source>The device confirmed the change.</source>
        <translation>L&apos;appareil a confirmé la modification.</translation>
    </message>
    <message>
        <source>The device was found at the new address.</source>
        <translation>L&apos;appareil a été trouvé à la nouvelle adresse.</translation>
    </message>
    <message>
        <source>The device confirmed the change and was found at the new address.</source>
        <translation>L&apos;appareil a confirmé la modification et a été trouvé à la nouvelle adresse.</translation>
    </message>
</context>
</TS>
