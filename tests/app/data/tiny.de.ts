<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE TS>
<!-- A few texts in German for the language tests; "Zarvo Support" stays English on purpose. -->
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>Captions</name>
    <message><source>Sniff &amp;Network</source><translation>&amp;Netzwerk abhören</translation></message>
    <message><source>General Options</source><translation>Allgemeine Optionen</translation></message>
    <message><source> General Options </source><translation> Allgemeine Optionen </translation></message>
    <message><source>Timestamp</source><translation>Zeitstempel</translation></message>
    <message><source>Quavio Compatible URLs</source><translation>Quavio-kompatible URLs</translation></message>
    <message><source>Show All</source><translation>Alle zeigen</translation></message>
    <message><source>Protocol Filter:</source><translation>Protokoll &lt;b&gt;Filter&lt;/b&gt;:</translation></message>
    <message><source>Menu Text</source><translation>Menütext</translation></message>
    <message><source>&amp;File</source><translation>&amp;Datei</translation></message>
    <message><source>E&amp;xit</source><translation>&amp;Beenden</translation></message>
    <message><source>1 k</source><translation>1 KB</translation></message>
    <message><source>10 k</source><translation>10 KB</translation></message>
    <message><source>Specify a URL for manual downloading or external browsing.</source><translation>Adresse zum Herunterladen oder Öffnen im Browser.</translation></message>
</context>
<context>
    <name>Messages</name>
    <message><source>Pause</source><comment>_SPause</comment><translation>Anhalten</translation></message>
    <message><source>Resume</source><comment>_SResume</comment><translation>Fortsetzen</translation></message>
    <message><source>In last 60 seconds</source><comment>_SInLastSeconds</comment><translation>In den letzten 60 Sekunden</translation></message>
    <message><source>Index</source><comment>_SIndex</comment><translation>Nummer</translation></message>
    <message><source>Don&apos;t panic!&#13;
&#13;
There are many reasons that automatic adapter detection can fail.&#13;
&#13;
The easiest fix is to switch to advanced mode and select your network adaptter manually.</source><comment>_SPleaseEnsureYouHa</comment><translation>Keine Panik!</translation></message>
</context>
</TS>
