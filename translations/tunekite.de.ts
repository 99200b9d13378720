<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
    <context>
        <name>Captions</name>
        <message>
            <source> General Options </source>
            <translation> Allgemeine Optionen </translation>
        </message>
        <message>
            <source> Manual Specification of Quavio Information </source>
            <translation> Manuelle Angaben zum Quavio </translation>
        </message>
        <message>
            <source> Network Sniffing Options </source>
            <translation> Optionen für das Mitschneiden </translation>
        </message>
        <message>
            <source> Other Options </source>
            <translation> Weitere Optionen </translation>
        </message>
        <message>
            <source>&quot;Also Find&quot; text not restricted to url filter</source>
            <translation>„Auch finden“-Text nicht auf den URL-Filter beschränkt</translation>
        </message>
        <message>
            <source>$url = url string
$urlfilename = url string (ending filename only)
$file = full filename (with path) of file containing the url
$dir = directory where file containing the url resides
$offset = offset into file where url string begins (in decimal)
$offseth = offset into file where url string begins (in hex)
$length = length of url in bytes</source>
            <translation>$url = URL-Text
$urlfilename = URL-Text (nur der Dateiname am Ende)
$file = vollständiger Dateiname (mit Pfad) der Datei, die die URL enthält
$dir = Verzeichnis der Datei, die die URL enthält
$offset = Position in der Datei, an der die URL beginnt (dezimal)
$offseth = Position in der Datei, an der die URL beginnt (hexadezimal)
$length = Länge der URL in Bytes</translation>
        </message>
        <message>
            <source>&amp;Add Directory</source>
            <translation>Verzeichnis &amp;hinzufügen</translation>
        </message>
        <message>
            <source>&amp;Add Link</source>
            <translation>Verknüpfung &amp;hinzufügen</translation>
        </message>
        <message>
            <source>&amp;Advanced Mode</source>
            <translation>&amp;Erweiterter Modus</translation>
        </message>
        <message>
            <source>&amp;Append</source>
            <translation>&amp;Anhängen</translation>
        </message>
        <message>
            <source>&amp;Autodetect Adapter Now</source>
            <translation>Netzwerkkarte jetzt &amp;automatisch erkennen</translation>
        </message>
        <message>
            <source>&amp;Cancel</source>
            <translation>&amp;Abbrechen</translation>
        </message>
        <message>
            <source>&amp;Clear Results</source>
            <translation>Ergebnisse &amp;leeren</translation>
        </message>
        <message>
            <source>&amp;Copy Selected URL(s) to Clipboard</source>
            <translation>Ausgewählte URL(s) in die Zwischenablage &amp;kopieren</translation>
        </message>
        <message>
            <source>&amp;Delete Directory</source>
            <translation>Verzeichnis &amp;löschen</translation>
        </message>
        <message>
            <source>&amp;Delete Link</source>
            <translation>Verknüpfung &amp;löschen</translation>
        </message>
        <message>
            <source>&amp;Download</source>
            <translation>&amp;Herunterladen</translation>
        </message>
        <message>
            <source>&amp;Exit</source>
            <translation>&amp;Beenden</translation>
        </message>
        <message>
            <source>&amp;File</source>
            <translation>&amp;Datei</translation>
        </message>
        <message>
            <source>&amp;Help</source>
            <translation>&amp;Hilfe</translation>
        </message>
        <message>
            <source>&amp;Languages</source>
            <translation>&amp;Sprachen</translation>
        </message>
        <message>
            <source>&amp;Modify Directory</source>
            <translation>Verzeichnis &amp;ändern</translation>
        </message>
        <message>
            <source>&amp;Modify Link</source>
            <translation>Verknüpfung &amp;ändern</translation>
        </message>
        <message>
            <source>&amp;Ok</source>
            <translation>&amp;OK</translation>
        </message>
        <message>
            <source>&amp;Open in Browser</source>
            <translation>Im Browser ö&amp;ffnen</translation>
        </message>
        <message>
            <source>&amp;Overwrite</source>
            <translation>&amp;Überschreiben</translation>
        </message>
        <message>
            <source>&amp;Play this URL on the Quavio</source>
            <translation>Diese URL auf dem Quavio &amp;abspielen</translation>
        </message>
        <message>
            <source>&amp;Quavio Devices</source>
            <translation>&amp;Quavio-Geräte</translation>
        </message>
        <message>
            <source>&amp;Re-scan for Quavio Devices</source>
            <translation>Erneut nach Quavio-Geräten &amp;suchen</translation>
        </message>
        <message>
            <source>&amp;Search Files</source>
            <translation>Dateien &amp;durchsuchen</translation>
        </message>
        <message>
            <source>&amp;Stop Search</source>
            <translation>Suche &amp;beenden</translation>
        </message>
        <message>
            <source>&amp;Store Preset</source>
            <translation>Senderspeicher &amp;belegen</translation>
        </message>
        <message>
            <source>&amp;Store this URL in a Quavio Preset</source>
            <translation>Diese URL in einem Quavio-Senderspeicher &amp;ablegen</translation>
        </message>
        <message>
            <source>&amp;Test Quavio Compatibility of this URL</source>
            <translation>Quavio-Kompatibilität dieser URL &amp;testen</translation>
        </message>
        <message>
            <source>1 k</source>
            <translation>1 KB</translation>
        </message>
        <message>
            <source>1 megabyte</source>
            <translation>1 Megabyte</translation>
        </message>
        <message>
            <source>10 k</source>
            <translation>10 KB</translation>
        </message>
        <message>
            <source>10 megabytes</source>
            <translation>10 Megabyte</translation>
        </message>
        <message>
            <source>100 k</source>
            <translation>100 KB</translation>
        </message>
        <message>
            <source>A1</source>
            <translation>A1</translation>
        </message>
        <message>
            <source>A2</source>
            <translation>A2</translation>
        </message>
        <message>
            <source>A3</source>
            <translation>A3</translation>
        </message>
        <message>
            <source>A4</source>
            <translation>A4</translation>
        </message>
        <message>
            <source>A5</source>
            <translation>A5</translation>
        </message>
        <message>
            <source>A6</source>
            <translation>A6</translation>
        </message>
        <message>
            <source>After changing these values, choose &quot;Re-scan&quot; in the Quavio menu.</source>
            <translation>Wählen Sie nach dem Ändern dieser Werte im Quavio-Menü „Erneut suchen“.</translation>
        </message>
        <message>
            <source>Also Find:</source>
            <translation>Auch finden:</translation>
        </message>
        <message>
            <source>Always on &amp;Top</source>
            <translation>Immer im &amp;Vordergrund</translation>
        </message>
        <message>
            <source>Arguments</source>
            <translation>Argumente</translation>
        </message>
        <message>
            <source>Auto Detect Adapter - URL to fetch and test:</source>
            <translation>Adapter automatisch erkennen – abzurufende Test-URL:</translation>
        </message>
        <message>
            <source>Auto Detect Adapter - string to look for:</source>
            <translation>Adapter automatisch erkennen – gesuchter Text:</translation>
        </message>
        <message>
            <source>Auto Determine Network Adapter Now</source>
            <translation>Netzwerkadapter jetzt automatisch ermitteln</translation>
        </message>
        <message>
            <source>Auto determine Network Adapter on Startup</source>
            <translation>Netzwerkadapter beim Start automatisch ermitteln</translation>
        </message>
        <message>
            <source>Auto show new packets</source>
            <translation>Neue Pakete automatisch zeigen</translation>
        </message>
        <message>
            <source>Automatic&#13;
Network Adapter&#13;
Detector</source>
            <translation>Automatische&#13;
Erkennung der&#13;
Netzwerkkarte</translation>
        </message>
        <message>
            <source>B1</source>
            <translation>B1</translation>
        </message>
        <message>
            <source>B2</source>
            <translation>B2</translation>
        </message>
        <message>
            <source>B3</source>
            <translation>B3</translation>
        </message>
        <message>
            <source>B4</source>
            <translation>B4</translation>
        </message>
        <message>
            <source>B5</source>
            <translation>B5</translation>
        </message>
        <message>
            <source>B6</source>
            <translation>B6</translation>
        </message>
        <message>
            <source>Browse for program to execute</source>
            <translation>Auszuführendes Programm suchen</translation>
        </message>
        <message>
            <source>C1</source>
            <translation>C1</translation>
        </message>
        <message>
            <source>C2</source>
            <translation>C2</translation>
        </message>
        <message>
            <source>C3</source>
            <translation>C3</translation>
        </message>
        <message>
            <source>C4</source>
            <translation>C4</translation>
        </message>
        <message>
            <source>C5</source>
            <translation>C5</translation>
        </message>
        <message>
            <source>C6</source>
            <translation>C6</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Check for &amp;Updates Online</source>
            <translation>Online nach &amp;Updates suchen</translation>
        </message>
        <message>
            <source>Check for updates at startup</source>
            <translation>Beim Start nach Updates suchen</translation>
        </message>
        <message>
            <source>Clear All URLs</source>
            <translation>Alle URLs entfernen</translation>
        </message>
        <message>
            <source>Clear Results Before New Search</source>
            <translation>Ergebnisse vor neuer Suche leeren</translation>
        </message>
        <message>
            <source>Command Arguments</source>
            <translation>Befehlsargumente</translation>
        </message>
        <message>
            <source>Commandline:</source>
            <translation>Befehlszeile:</translation>
        </message>
        <message>
            <source>Copy Selected URL(s) to Clipboard (include all args)</source>
            <translation>Ausgewählte URL(s) in die Zwischenablage kopieren (mit allen Parametern)</translation>
        </message>
        <message>
            <source>Copy Selected URL(s) to Clipboard (strip all args)</source>
            <translation>Ausgewählte URL(s) in die Zwischenablage kopieren (ohne Parameter)</translation>
        </message>
        <message>
            <source>Custom Name of Device</source>
            <translation>Eigener Name des Geräts</translation>
        </message>
        <message>
            <source>Detect Best Network Adapter for Sniffing URLs Now</source>
            <translation>Beste Netzwerkkarte zum Mitschneiden von URLs jetzt erkennen</translation>
        </message>
        <message>
            <source>Directories to Search (right click to modify)</source>
            <translation>Zu durchsuchende Verzeichnisse (Rechtsklick zum Ändern)</translation>
        </message>
        <message>
            <source>Discard Filtered URLs</source>
            <translation>Gefilterte URLs verwerfen</translation>
        </message>
        <message>
            <source>Display String</source>
            <translation>Anzeigetext</translation>
        </message>
        <message>
            <source>E&amp;xit</source>
            <translation>&amp;Beenden</translation>
        </message>
        <message>
            <source>Edit Application Link</source>
            <translation>Programmverknüpfung bearbeiten</translation>
        </message>
        <message>
            <source>Enable this manually specified device</source>
            <translation>Dieses manuell angegebene Gerät verwenden</translation>
        </message>
        <message>
            <source>Exclude files larger than:</source>
            <translation>Dateien auslassen, die größer sind als:</translation>
        </message>
        <message>
            <source>Exclusion Filter (reject matching urls):</source>
            <translation>Ausschlussfilter (passende URLs verwerfen):</translation>
        </message>
        <message>
            <source>Exit without Saving Changes</source>
            <translation>Beenden, ohne Änderungen zu speichern</translation>
        </message>
        <message>
            <source>Export</source>
            <translation>Exportieren</translation>
        </message>
        <message>
            <source>Favorite &amp;Websites</source>
            <translation>&amp;Lieblings-Websites</translation>
        </message>
        <message>
            <source>File Search Options</source>
            <translation>Optionen der Dateisuche</translation>
        </message>
        <message>
            <source>Fill in the name to be associated with this URL and the preset slot to store it into.  Any existing URL in that slot will be overwritten.</source>
            <translation>Geben Sie den Namen für diese URL und den Speicherplatz an, in dem sie abgelegt werden soll.  Eine dort bereits gespeicherte URL wird überschrieben.</translation>
        </message>
        <message>
            <source>Filter Category</source>
            <translation>Filterkategorie</translation>
        </message>
        <message>
            <source>Filter to avoid wasting time searching huge files</source>
            <translation>Filter, damit keine Zeit mit dem Durchsuchen riesiger Dateien vergeht</translation>
        </message>
        <message>
            <source>Filter to limit searching to only recent files</source>
            <translation>Filter, der die Suche auf neuere Dateien beschränkt</translation>
        </message>
        <message>
            <source>General Options</source>
            <translation>Allgemeine Optionen</translation>
        </message>
        <message>
            <source>Help Table of &amp;Contents</source>
            <translation>&amp;Inhaltsverzeichnis der Hilfe</translation>
        </message>
        <message>
            <source>IP Adress of Zarvo Quavio Device</source>
            <translation>IP-Adresse des Zarvo-Quavio-Geräts</translation>
        </message>
        <message>
            <source>Ignore URLs retrieved from the current Quavio (when viewing presets, etc.)</source>
            <translation>URLs ignorieren, die der aktuelle Quavio abruft (beim Ansehen der Senderspeicher usw.)</translation>
        </message>
        <message>
            <source>Information</source>
            <translation>Information</translation>
        </message>
        <message>
            <source>InternalID</source>
            <translation>InternalID</translation>
        </message>
        <message>
            <source>List of directories to search.  List is search recursively.</source>
            <translation>Liste der zu durchsuchenden Verzeichnisse. Unterverzeichnisse werden mit durchsucht.</translation>
        </message>
        <message>
            <source>Looking for Quavio Devices..</source>
            <translation>Suche nach Quavio-Geräten..</translation>
        </message>
        <message>
            <source>Manually Scan a URL:</source>
            <translation>URL von Hand durchsuchen:</translation>
        </message>
        <message>
            <source>Menu Text</source>
            <translation>Menütext</translation>
        </message>
        <message>
            <source>Menu Text:</source>
            <translation>Menütext:</translation>
        </message>
        <message>
            <source>Move cursor over any control for more information</source>
            <translation>Bewegen Sie den Mauszeiger über ein Bedienelement, um mehr zu erfahren</translation>
        </message>
        <message>
            <source>Multimedia URLs</source>
            <translation>Multimedia-URLs</translation>
        </message>
        <message>
            <source>Multimedia URLs (simplify all)</source>
            <translation>Multimedia-URLs (alle vereinfachen)</translation>
        </message>
        <message>
            <source>Multimedia URLs (simplify some)</source>
            <translation>Multimedia-URLs (einige vereinfachen)</translation>
        </message>
        <message>
            <source>Must Contain:</source>
            <translation>Muss enthalten:</translation>
        </message>
        <message>
            <source>Name:</source>
            <translation>Name:</translation>
        </message>
        <message>
            <source>Network Adapter</source>
            <translation>Netzwerkadapter</translation>
        </message>
        <message>
            <source>Non-default Browser (optional):</source>
            <translation>Anderer Browser (optional):</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Only scan this computer (non-promiscuous)</source>
            <translation>Nur diesen Computer durchsuchen (nicht promiskuitiv)</translation>
        </message>
        <message>
            <source>Only search files modified:</source>
            <translation>Nur Dateien durchsuchen, geändert:</translation>
        </message>
        <message>
            <source>Overwrite or Append?</source>
            <translation>Überschreiben oder anhängen?</translation>
        </message>
        <message>
            <source>Parse 1</source>
            <translation>1 auswerten</translation>
        </message>
        <message>
            <source>Patterns</source>
            <translation>Muster</translation>
        </message>
        <message>
            <source>Perform a URL Search on &amp;Files</source>
            <translation>URL-Suche in &amp;Dateien durchführen</translation>
        </message>
        <message>
            <source>Play  Selected  URL on Quavio</source>
            <translation>Ausgewählte  URL  auf dem Quavio abspielen</translation>
        </message>
        <message>
            <source>Play this URL on the C&amp;omputer</source>
            <translation>Diese URL auf dem C&amp;omputer abspielen</translation>
        </message>
        <message>
            <source>Preset Slot:</source>
            <translation>Speicherplatz:</translation>
        </message>
        <message>
            <source>Project Linkvane - File Search</source>
            <translation>Project Linkvane - Dateisuche</translation>
        </message>
        <message>
            <source>Protocol Filter:</source>
            <translation>Protokollfilter:</translation>
        </message>
        <message>
            <source>Protocol Name</source>
            <translation>Protokollname</translation>
        </message>
        <message>
            <source>Quavio Compatible URLs</source>
            <translation>Quavio-kompatible URLs</translation>
        </message>
        <message>
            <source>Quavio Options</source>
            <translation>Quavio-Optionen</translation>
        </message>
        <message>
            <source>Quavio Support</source>
            <translation>Quavio-Unterstützung</translation>
        </message>
        <message>
            <source>Raw packet data is displayed here</source>
            <translation>Hier werden die Rohdaten der Pakete angezeigt</translation>
        </message>
        <message>
            <source>Refresh/reload favorites menu</source>
            <translation>Favoritenmenü neu laden</translation>
        </message>
        <message>
            <source>Regular Expression</source>
            <translation>Regulärer Ausdruck</translation>
        </message>
        <message>
            <source>Remove Duplicates</source>
            <translation>Duplikate entfernen</translation>
        </message>
        <message>
            <source>Save All URLs to a File (just urls)..</source>
            <translation>Alle URLs in eine Datei speichern (nur URLs)..</translation>
        </message>
        <message>
            <source>Save Entire table to file..</source>
            <translation>Gesamte Tabelle in eine Datei speichern..</translation>
        </message>
        <message>
            <source>Save Selected URLs to File (just urls)..</source>
            <translation>Ausgewählte URLs in eine Datei speichern (nur URLs)..</translation>
        </message>
        <message>
            <source>Save Selected table lines to file..</source>
            <translation>Ausgewählte Tabellenzeilen in eine Datei speichern..</translation>
        </message>
        <message>
            <source>Save subsequent packet(s):</source>
            <translation>Nachfolgende Pakete speichern:</translation>
        </message>
        <message>
            <source>Search  </source>
            <translation>Suche  </translation>
        </message>
        <message>
            <source>Select &amp;All URLs</source>
            <translation>&amp;Alle URLs auswählen</translation>
        </message>
        <message>
            <source>Show All</source>
            <translation>Alle anzeigen</translation>
        </message>
        <message>
            <source>Sniff &amp;Network</source>
            <translation>&amp;Netzwerk mitschneiden</translation>
        </message>
        <message>
            <source>Sniffing Engine Driver</source>
            <translation>Mitschnitt-Treiber</translation>
        </message>
        <message>
            <source>Specify a URL for manual downloading or external browsing.</source>
            <translation>Adresse zum manuellen Herunterladen oder zum Öffnen im externen Browser.</translation>
        </message>
        <message>
            <source>Start searching on Startup</source>
            <translation>Beim Start mit der Suche beginnen</translation>
        </message>
        <message>
            <source>Store URL as Preset on Quavio</source>
            <translation>URL als Senderspeicher auf dem Quavio ablegen</translation>
        </message>
        <message>
            <source>Store a Quavio Preset</source>
            <translation>Quavio-Senderspeicher belegen</translation>
        </message>
        <message>
            <source>System Command</source>
            <translation>Systembefehl</translation>
        </message>
        <message>
            <source>Test Quavio compatibility of URLs automatically in the background</source>
            <translation>URLs im Hintergrund automatisch auf Quavio-Kompatibilität testen</translation>
        </message>
        <message>
            <source>The items below will appear in the URL Results context menu, and tell Linkvane how to launch 
your 3rd party applications.  Right-click in the box to modify them.</source>
            <translation>Die folgenden Einträge erscheinen im Kontextmenü der URL-Ergebnisse und legen fest, wie Linkvane 
Ihre Programme von Drittanbietern startet.  Klicken Sie mit der rechten Maustaste in das Feld, um sie zu ändern.</translation>
        </message>
        <message>
            <source>Timestamp</source>
            <translation>Zeitstempel</translation>
        </message>
        <message>
            <source>Tunekite</source>
            <translation>Tunekite</translation>
        </message>
        <message>
            <source>URL:</source>
            <translation>URL:</translation>
        </message>
        <message>
            <source>View Current Presets on Quavio</source>
            <translation>Aktuelle Senderspeicher des Quavio ansehen</translation>
        </message>
        <message>
            <source>View raw packet contents</source>
            <translation>Rohen Paketinhalt anzeigen</translation>
        </message>
        <message>
            <source>Visit Discussion/Help Forum</source>
            <translation>Diskussions- und Hilfeforum besuchen</translation>
        </message>
        <message>
            <source>Visit Icecast Radio Directory</source>
            <translation>Icecast-Radioverzeichnis besuchen</translation>
        </message>
        <message>
            <source>Visit SHOUTcast Radio Directory</source>
            <translation>SHOUTcast-Radioverzeichnis besuchen</translation>
        </message>
        <message>
            <source>Vist Tunekite Forum</source>
            <translation>Tunekite-Forum besuchen</translation>
        </message>
        <message>
            <source>WinPcap</source>
            <translation>WinPcap</translation>
        </message>
        <message>
            <source>https://dir.xiph.org/</source>
            <translation>https://dir.xiph.org/</translation>
        </message>
        <message>
            <source>https://directory.shoutcast.com/</source>
            <translation>https://directory.shoutcast.com/</translation>
        </message>
        <message>
            <source>reload the favorites file and refresh favorites menu</source>
            <translation>Favoritendatei neu lesen und das Favoritenmenü auffrischen</translation>
        </message>
    </context>
    <context>
        <name>Messages</name>
        <message>
            <source>&amp;Jump to the Suspected URL</source>
            <comment>_SJumpToTheSuspect</comment>
            <translation>Zur vermuteten URL &amp;springen</translation>
        </message>
        <message>
            <source>&amp;Re-scan for Quavios</source>
            <comment>_SReScanForZarvoDe</comment>
            <translation>Erneut nach Quavios &amp;suchen</translation>
        </message>
        <message>
            <source>&lt;---- choose preset slot</source>
            <comment>_SChoosePreset</comment>
            <translation>&lt;---- Speicherplatz wählen</translation>
        </message>
        <message>
            <source>A Quavio has to be located before you can view its Presets.</source>
            <comment>_SYouHaveToLocateA1</comment>
            <translation>Ein Quavio muss gefunden sein, bevor Sie seine Senderspeicher ansehen können.</translation>
        </message>
        <message>
            <source>A network adapter was found that can sniff traffic:</source>
            <comment>_SANetworkAdapterWa</comment>
            <translation>Es wurde ein Netzwerkadapter gefunden, der den Verkehr mitschneiden kann:</translation>
        </message>
        <message>
            <source>Attention</source>
            <comment>_SAttention</comment>
            <translation>Achtung</translation>
        </message>
        <message>
            <source>Before you can being searching for urls, you need to select the appropriate Network Adapter from the Options tab.</source>
            <comment>_SBeforeYouCanBeing</comment>
            <translation>Bevor Sie nach URLs suchen können, müssen Sie auf der Registerkarte „Optionen“ den passenden Netzwerkadapter auswählen.</translation>
        </message>
        <message>
            <source>Broadcast network messages and find any Quavio Devices on your network.</source>
            <comment>_SBroadcastNetworkMe</comment>
            <translation>Netzwerknachrichten senden und alle Quavio-Geräte in Ihrem Netzwerk finden.</translation>
        </message>
        <message>
            <source>Can't connect</source>
            <comment>_SCanTConnect</comment>
            <translation>Keine Verbindung möglich</translation>
        </message>
        <message>
            <source>Configuration Settings</source>
            <comment>_SConfigurationSettin</comment>
            <translation>Konfigurationseinstellungen</translation>
        </message>
        <message>
            <source>Could not allocate sufficient space for packet memory buffer; search aborted.</source>
            <comment>_SCouldNotAllocateS</comment>
            <translation>Für den Paketpuffer konnte nicht genug Speicher reserviert werden; Suche abgebrochen.</translation>
        </message>
        <message>
            <source>Current Device</source>
            <comment>_SCurrentDevice</comment>
            <translation>Aktuelles Gerät</translation>
        </message>
        <message>
            <source>Custom Device</source>
            <comment>_SCustomDevice</comment>
            <translation>Eigenes Gerät</translation>
        </message>
        <message>
            <source>Do you want to overwrite the file or append selected URLs to the end of it?</source>
            <comment>_SDoYouWantToOverw</comment>
            <translation>Möchten Sie die Datei überschreiben oder die ausgewählten URLs an ihr Ende anhängen?</translation>
        </message>
        <message>
            <source>Don't panic!&#13;
&#13;
There are many reasons that automatic adapter detection can fail.&#13;
&#13;
The easiest fix is to switch to advanced mode and select your network adaptter manually.</source>
            <comment>_SPleaseEnsureYouHa</comment>
            <translation>Keine Panik!&#13;
&#13;
Es gibt viele Gründe, warum die automatische Adaptererkennung fehlschlagen kann.&#13;
&#13;
Am einfachsten wechseln Sie in den erweiterten Modus und wählen Ihren Netzwerkadapter von Hand aus.</translation>
        </message>
        <message>
            <source>ERROR: Could not open file</source>
            <comment>_SERRORCouldNotOpe</comment>
            <translation>FEHLER: Datei konnte nicht geöffnet werden</translation>
        </message>
        <message>
            <source>ERROR: Failed to connect to the radio functions of your Quavio.&#13;
Please make sure you have upgraded your Quavio to the latest software version.</source>
            <comment>_SERRORFailedToCon</comment>
            <translation>FEHLER: Keine Verbindung zu den Radiofunktionen Ihres Quavio.&#13;
Bitte stellen Sie sicher, dass Ihr Quavio auf die neueste Softwareversion aktualisiert ist.</translation>
        </message>
        <message>
            <source>ERROR: Failed to find a suitable network driver.</source>
            <comment>_SERRORFailedToFin</comment>
            <translation>FEHLER: Es wurde kein geeigneter Netzwerktreiber gefunden.</translation>
        </message>
        <message>
            <source>ERROR: Failed to get</source>
            <comment>_SERRORFailedToGet</comment>
            <translation>FEHLER: Abruf fehlgeschlagen:</translation>
        </message>
        <message>
            <source>ERROR: Failed to play the URL on your Quavio.</source>
            <comment>_SERRORFailedToPla</comment>
            <translation>FEHLER: Die URL konnte auf Ihrem Quavio nicht abgespielt werden.</translation>
        </message>
        <message>
            <source>ERROR: Failed to set the preset info for your Quavio.</source>
            <comment>_SERRORFailedToSet</comment>
            <translation>FEHLER: Die Senderspeicher-Angaben Ihres Quavio konnten nicht gesetzt werden.</translation>
        </message>
        <message>
            <source>ERROR: Unable to load ZarvoDiscover.dll for Quavio hardware discovery.</source>
            <comment>_SERRORUnableToLoa</comment>
            <translation>FEHLER: ZarvoDiscover.dll für die Quavio-Geräteerkennung konnte nicht geladen werden.</translation>
        </message>
        <message>
            <source>ERROR: Unable to load ZarvoTestUrl.dll for Quavio url checking.</source>
            <comment>_SERRORUnableToLoa1</comment>
            <translation>FEHLER: ZarvoTestUrl.dll für die Quavio-URL-Prüfung konnte nicht geladen werden.</translation>
        </message>
        <message>
            <source>ERROR: Unknown Network Driver</source>
            <comment>_SERRORUnknownNetwo1</comment>
            <translation>FEHLER: Unbekannter Netzwerktreiber</translation>
        </message>
        <message>
            <source>ERROR: Your Quavio cannot be controlled at this address; it needs an IPv4 address such as 192.168.1.20:</source>
            <comment>_SERRORYourQuavioC</comment>
            <translation>FEHLER: Ihr Quavio kann unter dieser Adresse nicht gesteuert werden; er braucht eine IPv4-Adresse wie 192.168.1.20:</translation>
        </message>
        <message>
            <source>ERROR: not able to load needed functions in ZarvoDiscover.dll</source>
            <comment>_SERRORNotAbleToL</comment>
            <translation>FEHLER: Die benötigten Funktionen in ZarvoDiscover.dll konnten nicht geladen werden</translation>
        </message>
        <message>
            <source>ERROR: not able to load needed functions in ZarvoTestUrl.dll</source>
            <comment>_SERRORNotAbleToL1</comment>
            <translation>FEHLER: Die benötigten Funktionen in ZarvoTestUrl.dll konnten nicht geladen werden</translation>
        </message>
        <message>
            <source>ERROR: should be more packets but get false from GetNextPacket.</source>
            <comment>_SERRORShouldBeMor</comment>
            <translation>FEHLER: Es müsste weitere Pakete geben, aber GetNextPacket liefert false.</translation>
        </message>
        <message>
            <source>ERROR: working directory</source>
            <comment>_SERRORWorkingDirec1</comment>
            <translation>FEHLER: Arbeitsverzeichnis</translation>
        </message>
        <message>
            <source>Edit Favorites..</source>
            <comment>_SEditFavorites</comment>
            <translation>Favoriten bearbeiten..</translation>
        </message>
        <message>
            <source>Edit the User Favorites bookmark file</source>
            <comment>_SEditTheUserFavori</comment>
            <translation>Die Lesezeichendatei der Benutzerfavoriten bearbeiten</translation>
        </message>
        <message>
            <source>Error downloading web page.</source>
            <comment>_SErrorDownloadingWe</comment>
            <translation>Fehler beim Herunterladen der Webseite.</translation>
        </message>
        <message>
            <source>Error opening the network adapter</source>
            <comment>_SErrorOpeningTheNe</comment>
            <translation>Fehler beim Öffnen des Netzwerkadapters</translation>
        </message>
        <message>
            <source>Error saving packet</source>
            <comment>_SErrorSavingPacket</comment>
            <translation>Fehler beim Speichern des Pakets</translation>
        </message>
        <message>
            <source>Error saving registry values.</source>
            <comment>_SErrorSavingRegistr</comment>
            <translation>Fehler beim Speichern der Registrierungswerte.</translation>
        </message>
        <message>
            <source>Error:</source>
            <comment>_SError</comment>
            <translation>Fehler:</translation>
        </message>
        <message>
            <source>Error: Too many URLs to add to Result List.  Aborting search.</source>
            <comment>_SErrorTooManyURLs</comment>
            <translation>Fehler: Zu viele URLs für die Ergebnisliste.  Suche wird abgebrochen.</translation>
        </message>
        <message>
            <source>Error: could not open configuration file</source>
            <comment>_SErrorCouldNotOpe1</comment>
            <translation>Fehler: Konfigurationsdatei konnte nicht geöffnet werden</translation>
        </message>
        <message>
            <source>FAILED</source>
            <comment>_SFAILED</comment>
            <translation>FEHLGESCHLAGEN</translation>
        </message>
        <message>
            <source>Failed to Connect to Server.</source>
            <comment>_SFailedToConnectTo</comment>
            <translation>Verbindung zum Server fehlgeschlagen.</translation>
        </message>
        <message>
            <source>Failed to Fetch Urls</source>
            <comment>_SFailedToFetchUrls</comment>
            <translation>URLs konnten nicht abgerufen werden</translation>
        </message>
        <message>
            <source>Failed to Read Data from Server</source>
            <comment>_SFailedToReadData</comment>
            <translation>Daten konnten nicht vom Server gelesen werden</translation>
        </message>
        <message>
            <source>Failed to initialize network adapter</source>
            <comment>_SFailedToInitialize</comment>
            <translation>Netzwerkadapter konnte nicht initialisiert werden</translation>
        </message>
        <message>
            <source>Failed to load ZarvoTestUrl.dll</source>
            <comment>_SFailedToLoadZarvoT</comment>
            <translation>ZarvoTestUrl.dll konnte nicht geladen werden</translation>
        </message>
        <message>
            <source>Failure</source>
            <comment>_SFailure</comment>
            <translation>Fehlgeschlagen</translation>
        </message>
        <message>
            <source>Failure</source>
            <comment>_SFailure1</comment>
            <translation>Fehlgeschlagen</translation>
        </message>
        <message>
            <source>File</source>
            <comment>_SFile</comment>
            <translation>Datei</translation>
        </message>
        <message>
            <source>Forum</source>
            <comment>_SForum</comment>
            <translation>Forum</translation>
        </message>
        <message>
            <source>Found Quavios.</source>
            <comment>_SFoundZarvoDevices</comment>
            <translation>Quavios gefunden.</translation>
        </message>
        <message>
            <source>Found URLs are show here.</source>
            <comment>_SFoundURLsAreShow</comment>
            <translation>Gefundene URLs werden hier angezeigt.</translation>
        </message>
        <message>
            <source>Found your Quavio:</source>
            <comment>_SFoundYourZarvoDevi</comment>
            <translation>Ihr Quavio wurde gefunden:</translation>
        </message>
        <message>
            <source>Have you run out of disk space?</source>
            <comment>_SHaveYouRunOutOf</comment>
            <translation>Ist vielleicht kein Speicherplatz mehr frei?</translation>
        </message>
        <message>
            <source>Homepage</source>
            <comment>_SHomepage</comment>
            <translation>Homepage</translation>
        </message>
        <message>
            <source>If you are not sure which adapter corresponds to your current internet connection, try searching with different ones</source>
            <comment>_SIfYouAreNotSure</comment>
            <translation>Wenn Sie nicht sicher sind, welcher Adapter zu Ihrer aktuellen Internetverbindung gehört, suchen Sie mit verschiedenen Adaptern</translation>
        </message>
        <message>
            <source>If you continue to run the program it will not be able to connect to your Quavio hardware.</source>
            <comment>_SIfYouContinueToR</comment>
            <translation>Wenn Sie das Programm weiter verwenden, kann es keine Verbindung zu Ihrer Quavio-Hardware herstellen.</translation>
        </message>
        <message>
            <source>If you continue to run the program it will not be able to test urls for Quavio compatibility.</source>
            <comment>_SIfYouContinueToR1</comment>
            <translation>Wenn Sie das Programm weiter verwenden, kann es URLs nicht auf Quavio-Kompatibilität prüfen.</translation>
        </message>
        <message>
            <source>In last 5 minutes</source>
            <comment>_SInLastMinutes</comment>
            <translation>In den letzten 5 Minuten</translation>
        </message>
        <message>
            <source>In last 60 seconds</source>
            <comment>_SInLastSeconds</comment>
            <translation>In den letzten 60 Sekunden</translation>
        </message>
        <message>
            <source>In last day</source>
            <comment>_SInLastDay</comment>
            <translation>Am letzten Tag</translation>
        </message>
        <message>
            <source>In last hour</source>
            <comment>_SInLastHour</comment>
            <translation>In der letzten Stunde</translation>
        </message>
        <message>
            <source>In last month</source>
            <comment>_SInLastMonth</comment>
            <translation>Im letzten Monat</translation>
        </message>
        <message>
            <source>In last week</source>
            <comment>_SInLastWeek</comment>
            <translation>In der letzten Woche</translation>
        </message>
        <message>
            <source>Index</source>
            <comment>_SIndex</comment>
            <translation>Nr.</translation>
        </message>
        <message>
            <source>Initializing</source>
            <comment>_SInitializing</comment>
            <translation>Initialisiere</translation>
        </message>
        <message>
            <source>Launching:</source>
            <comment>_SLaunching</comment>
            <translation>Starte:</translation>
        </message>
        <message>
            <source>Looking for Quavios..</source>
            <comment>_SLookingForZarvoDev</comment>
            <translation>Suche nach Quavios..</translation>
        </message>
        <message>
            <source>No Quavios Found.</source>
            <comment>_SNoZarvoDeviceFound</comment>
            <translation>Keine Quavios gefunden.</translation>
        </message>
        <message>
            <source>No Quavios Found.</source>
            <comment>_SNoZarvoDevicesFoun</comment>
            <translation>Keine Quavios gefunden.</translation>
        </message>
        <message>
            <source>No program on this computer could open</source>
            <comment>_SNoProgramOnThisC</comment>
            <translation>Kein Programm auf diesem Computer konnte Folgendes öffnen:</translation>
        </message>
        <message>
            <source>Not Tested</source>
            <comment>_SNotTested</comment>
            <translation>Nicht getestet</translation>
        </message>
        <message>
            <source>Not a Streaming URL</source>
            <comment>_SNotAStreamingURL</comment>
            <translation>Keine Streaming-URL</translation>
        </message>
        <message>
            <source>Not supported yet</source>
            <comment>_SNotSupportedYet</comment>
            <translation>Noch nicht unterstützt</translation>
        </message>
        <message>
            <source>Notice</source>
            <comment>_SNotice</comment>
            <translation>Hinweis</translation>
        </message>
        <message>
            <source>One device per line: address[:port][|name[|model[|serial]]], for example 192.168.1.20|Living Room. Lines starting with // are notes. A listed device is found when it answers on its control port. If yours is not found, you can enter its address, and optionally a name for it, here.</source>
            <comment>_SOneDevicePerLine</comment>
            <translation>Ein Gerät pro Zeile: address[:port][|name[|model[|serial]]], zum Beispiel 192.168.1.20|Wohnzimmer. Zeilen, die mit // beginnen, sind Notizen. Ein aufgeführtes Gerät wird gefunden, wenn es an seinem Steuerport antwortet. Wird Ihres nicht gefunden, können Sie hier seine Adresse und wahlweise einen Namen dafür eingeben.</translation>
        </message>
        <message>
            <source>Pause</source>
            <comment>_SPause</comment>
            <translation>Anhalten</translation>
        </message>
        <message>
            <source>Please change your non-default browser setting in options, it specified an invalid file</source>
            <comment>_SPleaseChangeYourN</comment>
            <translation>Bitte ändern Sie in den Optionen die Einstellung für den anderen Browser; sie nennt eine ungültige Datei</translation>
        </message>
        <message>
            <source>Please wait.</source>
            <comment>_SPleaseWait</comment>
            <translation>Bitte warten.</translation>
        </message>
        <message>
            <source>Processed</source>
            <comment>_SProcessed</comment>
            <translation>Verarbeitet</translation>
        </message>
        <message>
            <source>Programming Error: no filename or projectname specified in call to loadfile().</source>
            <comment>_SProgrammingErrorN</comment>
            <translation>Programmierfehler: Beim Aufruf von loadfile() wurde kein Dateiname oder Projektname angegeben.</translation>
        </message>
        <message>
            <source>Programming Error: no filename or projectname specified in call to savefile().</source>
            <comment>_SProgrammingErrorN1</comment>
            <translation>Programmierfehler: Beim Aufruf von savefile() wurde kein Dateiname oder Projektname angegeben.</translation>
        </message>
        <message>
            <source>Programming Error: packets are bigger than reserved buffer; please post error resport at</source>
            <comment>_SProgrammingErrorP</comment>
            <translation>Programmierfehler: Die Pakete sind größer als der reservierte Puffer; bitte melden Sie den Fehler unter</translation>
        </message>
        <message>
            <source>Protocol</source>
            <comment>_SProtocol</comment>
            <translation>Protokoll</translation>
        </message>
        <message>
            <source>Quavio Preset Updated.</source>
            <comment>_SZarvoPresetUpdated</comment>
            <translation>Quavio-Senderspeicher aktualisiert.</translation>
        </message>
        <message>
            <source>Quavio Preset could not be updated.</source>
            <comment>_SZarvoPresetCouldNo</comment>
            <translation>Der Quavio-Senderspeicher konnte nicht aktualisiert werden.</translation>
        </message>
        <message>
            <source>Quavio is Trying to Play</source>
            <comment>_SPlayingOnZarvo</comment>
            <translation>Quavio versucht abzuspielen</translation>
        </message>
        <message>
            <source>Quavios Found</source>
            <comment>_SZarvosFound</comment>
            <translation>Quavios gefunden</translation>
        </message>
        <message>
            <source>Quavios are found from the list in this file:</source>
            <comment>_SQuaviosAreFoundFr</comment>
            <translation>Quavios werden anhand der Liste in dieser Datei gefunden:</translation>
        </message>
        <message>
            <source>Resume</source>
            <comment>_SResume</comment>
            <translation>Fortsetzen</translation>
        </message>
        <message>
            <source>Retrieving Info..</source>
            <comment>_SRetrievingInfo</comment>
            <translation>Informationen werden abgerufen..</translation>
        </message>
        <message>
            <source>SUCCESS!</source>
            <comment>_SSUCCESS</comment>
            <translation>ERFOLG!</translation>
        </message>
        <message>
            <source>Saved</source>
            <comment>_SSaved</comment>
            <translation>Gespeichert</translation>
        </message>
        <message>
            <source>Scanned</source>
            <comment>_SScanned</comment>
            <translation>Durchsucht:</translation>
        </message>
        <message>
            <source>Scanning</source>
            <comment>_SScanning</comment>
            <translation>Durchsuche</translation>
        </message>
        <message>
            <source>Searching</source>
            <comment>_SSearching</comment>
            <translation>Suche</translation>
        </message>
        <message>
            <source>Searching files... </source>
            <comment>_SSearchingFiles</comment>
            <translation>Dateien werden durchsucht... </translation>
        </message>
        <message>
            <source>Searching web page... </source>
            <comment>_SSearchingWebPage</comment>
            <translation>Webseite wird durchsucht... </translation>
        </message>
        <message>
            <source>Select this Quavio for future operations</source>
            <comment>_SSelectThisZarvoDev</comment>
            <translation>Diesen Quavio für alle weiteren Aktionen auswählen</translation>
        </message>
        <message>
            <source>Sending command to Quavio to play</source>
            <comment>_SSendingCommandToZ</comment>
            <translation>Befehl zum Abspielen wird an den Quavio gesendet</translation>
        </message>
        <message>
            <source>Server can't stream http</source>
            <comment>_SServerCanTStream</comment>
            <translation>Server kann nicht über http streamen</translation>
        </message>
        <message>
            <source>Setting Quavio Preset..</source>
            <comment>_SSettingZarvoPreset</comment>
            <translation>Quavio-Senderspeicher wird gesetzt..</translation>
        </message>
        <message>
            <source>Shell Command: </source>
            <comment>_SShellCommand</comment>
            <translation>Shell-Befehl: </translation>
        </message>
        <message>
            <source>Since last search</source>
            <comment>_SSinceLastSearch</comment>
            <translation>Seit der letzten Suche</translation>
        </message>
        <message>
            <source>Skipping unchecked directory</source>
            <comment>_SSkippingUncheckedD</comment>
            <translation>Nicht angehaktes Verzeichnis wird übersprungen</translation>
        </message>
        <message>
            <source>Sniffing network traffic from</source>
            <comment>_SSniffingNetworkTra1</comment>
            <translation>Netzwerkverkehr wird mitgeschnitten von</translation>
        </message>
        <message>
            <source>Sniffing network traffic.. </source>
            <comment>_SSniffingNetworkTra</comment>
            <translation>Netzwerkverkehr wird mitgeschnitten.. </translation>
        </message>
        <message>
            <source>Source IP</source>
            <comment>_SIPHeader</comment>
            <translation>Quell-IP</translation>
        </message>
        <message>
            <source>Success</source>
            <comment>_SSuccess2</comment>
            <translation>Erfolg</translation>
        </message>
        <message>
            <source>Success:</source>
            <comment>_SSuccess1</comment>
            <translation>Erfolg:</translation>
        </message>
        <message>
            <source>Supported</source>
            <comment>_SSupported</comment>
            <translation>Unterstützt</translation>
        </message>
        <message>
            <source>Testing</source>
            <comment>_STesting</comment>
            <translation>Teste</translation>
        </message>
        <message>
            <source>Testing internet connection to determine the best network adapter to use..  Please wait..</source>
            <comment>_STestingInternetCon</comment>
            <translation>Die Internetverbindung wird getestet, um den besten Netzwerkadapter zu ermitteln..  Bitte warten..</translation>
        </message>
        <message>
            <source>This cannot be done</source>
            <comment>_SThisCannotBeDone</comment>
            <translation>Das ist nicht möglich</translation>
        </message>
        <message>
            <source>Too Many URLs Found; Search Aborted.</source>
            <comment>_STooManyURLsFound</comment>
            <translation>Zu viele URLs gefunden; Suche abgebrochen.</translation>
        </message>
        <message>
            <source>Too many opened programs are still running. Close some of them and try again.</source>
            <comment>_STooManyOpenedProg</comment>
            <translation>Zu viele geöffnete Programme laufen noch. Schließen Sie einige davon und versuchen Sie es erneut.</translation>
        </message>
        <message>
            <source>Try restarting devices&#13;
and then re-scanning.  See the&#13;
help file for advanced solutions.</source>
            <comment>_STryForcingARestar</comment>
            <translation>Starten Sie die Geräte neu&#13;
und suchen Sie dann erneut.  In der&#13;
Hilfe finden Sie weitere Lösungen.</translation>
        </message>
        <message>
            <source>URL</source>
            <comment>_SURL</comment>
            <translation>URL</translation>
        </message>
        <message>
            <source>Unexpected error setting</source>
            <comment>_SUnexpectedErrorSet</comment>
            <translation>Unerwarteter Fehler beim Setzen von</translation>
        </message>
        <message>
            <source>Unknown</source>
            <comment>_SUnknown</comment>
            <translation>Unbekannt</translation>
        </message>
        <message>
            <source>Unknown url format</source>
            <comment>_SUnknownUrlFormat</comment>
            <translation>Unbekanntes URL-Format</translation>
        </message>
        <message>
            <source>Unsupported</source>
            <comment>_SUnsupported</comment>
            <translation>Nicht unterstützt</translation>
        </message>
        <message>
            <source>Unsupported Codec AAC</source>
            <comment>_SUnsupportedCodecAA</comment>
            <translation>Nicht unterstützter Codec: AAC</translation>
        </message>
        <message>
            <source>Unsupported Codec AAC Plus</source>
            <comment>_SUnsupportedCodecAA1</comment>
            <translation>Nicht unterstützter Codec: AAC Plus</translation>
        </message>
        <message>
            <source>Unsupported Codec Ogg</source>
            <comment>_SUnsupportedCodecOgg</comment>
            <translation>Nicht unterstützter Codec: Ogg</translation>
        </message>
        <message>
            <source>Unsupported Codec Other</source>
            <comment>_SUnsupportedCodecOt</comment>
            <translation>Nicht unterstützter Codec: anderer</translation>
        </message>
        <message>
            <source>Unsupported Codec Real</source>
            <comment>_SUnsupportedCodecReal</comment>
            <translation>Nicht unterstützter Codec: Real</translation>
        </message>
        <message>
            <source>Unsupported Codec Wma Lossless</source>
            <comment>_SUnsupportedCodecWm</comment>
            <translation>Nicht unterstützter Codec: WMA Lossless</translation>
        </message>
        <message>
            <source>Unsupported Codec Wma Professional</source>
            <comment>_SUnsupportedCodecWm1</comment>
            <translation>Nicht unterstützter Codec: WMA Professional</translation>
        </message>
        <message>
            <source>Unsupported Codec Wma Voice</source>
            <comment>_SUnsupportedCodecWm2</comment>
            <translation>Nicht unterstützter Codec: WMA Voice</translation>
        </message>
        <message>
            <source>Unsupported MP3 File</source>
            <comment>_SUnsupportedCodecMP3</comment>
            <translation>Nicht unterstützte MP3-Datei</translation>
        </message>
        <message>
            <source>Using Quavio:</source>
            <comment>_SUsingQuavio</comment>
            <translation>Verwendeter Quavio:</translation>
        </message>
        <message>
            <source>Viewing</source>
            <comment>_SViewing</comment>
            <translation>Anzeige</translation>
        </message>
        <message>
            <source>Web page download and scan is finished.</source>
            <comment>_SWebPageDownloadAn</comment>
            <translation>Herunterladen und Durchsuchen der Webseite ist abgeschlossen.</translation>
        </message>
        <message>
            <source>Web page download complete.  Scanning page text..</source>
            <comment>_SWebPageDownloadCo</comment>
            <translation>Webseite heruntergeladen.  Seitentext wird durchsucht..</translation>
        </message>
        <message>
            <source>You are now ready to start sniffing internet traffic for URLs.</source>
            <comment>_SYouAreNowReadyTo</comment>
            <translation>Sie können jetzt mit dem Durchsuchen des Internetverkehrs nach URLs beginnen.</translation>
        </message>
        <message>
            <source>You can rescan for devices using the 'Quavio' Menu</source>
            <comment>_STryUsingTheZarvo</comment>
            <translation>Über das Menü „Quavio“ können Sie erneut nach Geräten suchen</translation>
        </message>
        <message>
            <source>You have to locate a Quavio before you can play a URL on it.</source>
            <comment>_SYouHaveToLocateA</comment>
            <translation>Sie müssen zuerst einen Quavio finden, bevor Sie eine URL darauf abspielen können.</translation>
        </message>
        <message>
            <source>You have to locate a Quavio before you can store a Preset.</source>
            <comment>_SYouHaveToLocateA2</comment>
            <translation>Sie müssen zuerst einen Quavio finden, bevor Sie einen Senderspeicher belegen können.</translation>
        </message>
        <message>
            <source>You need to select a URL entry first</source>
            <comment>_SYouNeedToSelectA</comment>
            <translation>Sie müssen zuerst einen URL-Eintrag auswählen</translation>
        </message>
        <message>
            <source>You need to select a link to delete first</source>
            <comment>_SYouNeedToSelectA1</comment>
            <translation>Sie müssen zuerst einen Link zum Löschen auswählen</translation>
        </message>
        <message>
            <source>You need to specify which directories to search first</source>
            <comment>_SYouNeedToSpecify</comment>
            <translation>Sie müssen zuerst angeben, welche Verzeichnisse durchsucht werden sollen</translation>
        </message>
        <message>
            <source>Zarvo Support</source>
            <comment>_SZarvoSupport</comment>
            <translation>Zarvo-Unterstützung</translation>
        </message>
        <message>
            <source>already exists.</source>
            <comment>_SAlreadyExists</comment>
            <translation>ist bereits vorhanden.</translation>
        </message>
        <message>
            <source>at</source>
            <comment>_SAt</comment>
            <translation>bei</translation>
        </message>
        <message>
            <source>buffered locally</source>
            <comment>_SBufferedLocally</comment>
            <translation>lokal gepuffert</translation>
        </message>
        <message>
            <source>bytes</source>
            <comment>_SBytes</comment>
            <translation>Bytes</translation>
        </message>
        <message>
            <source>could not be created.</source>
            <comment>_SCouldNotBeCreated</comment>
            <translation>konnte nicht angelegt werden.</translation>
        </message>
        <message>
            <source>files</source>
            <comment>_SFiles</comment>
            <translation>Dateien</translation>
        </message>
        <message>
            <source>folder(s) could not be read, the first:</source>
            <comment>_SFolderSCouldNot</comment>
            <translation>Ordner konnten nicht gelesen werden, der erste:</translation>
        </message>
        <message>
            <source>for loading.</source>
            <comment>_SForLoading</comment>
            <translation>zum Laden.</translation>
        </message>
        <message>
            <source>for network sniffing, please wait... </source>
            <comment>_SForNetworkSniffing</comment>
            <translation>zum Mitschneiden des Netzwerkverkehrs, bitte warten... </translation>
        </message>
        <message>
            <source>for writing.</source>
            <comment>_SForWriting</comment>
            <translation>zum Schreiben.</translation>
        </message>
        <message>
            <source>keyword</source>
            <comment>_SKeyword</comment>
            <translation>Stichwort</translation>
        </message>
        <message>
            <source>packets</source>
            <comment>_SPackets</comment>
            <translation>Pakete</translation>
        </message>
        <message>
            <source>packets of internet traffic for streaming URLs</source>
            <comment>_SPacketsOfInternet</comment>
            <translation>Pakete des Internetverkehrs nach Streaming-URLs</translation>
        </message>
        <message>
            <source>packets received</source>
            <comment>_SPacketsReceived</comment>
            <translation>Pakete empfangen</translation>
        </message>
        <message>
            <source>processed</source>
            <comment>_SProcessed1</comment>
            <translation>verarbeitet</translation>
        </message>
        <message>
            <source>testing..</source>
            <comment>_STesting1</comment>
            <translation>wird getestet..</translation>
        </message>
        <message>
            <source>url(s) to file</source>
            <comment>_SUrlSToFile</comment>
            <translation>URL(s) in die Datei</translation>
        </message>
        <message>
            <source>urls from</source>
            <comment>_SUrlsFrom</comment>
            <translation>URLs aus</translation>
        </message>
        <message>
            <source>waiting to be scanned</source>
            <comment>_SWaitingToBeScanne</comment>
            <translation>warten auf Durchsuchung</translation>
        </message>
        <message>
            <source>waiting..</source>
            <comment>_SWaiting</comment>
            <translation>wartet..</translation>
        </message>
        <message>
            <source>while browsing the web, until you find one that shows packets being scanned in the status bar.</source>
            <comment>_SWhileBrowsingTheW</comment>
            <translation>während Sie im Web surfen, bis Sie einen finden, bei dem in der Statuszeile durchsuchte Pakete angezeigt werden.</translation>
        </message>
    </context>
</TS>
