<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Messages</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Filter by name (Ctrl+F)</source>
        <translation>Nach Namen filtern (Strg+F)</translation>
    </message>
    <message>
        <source>Folders as a &amp;tree</source>
        <translation>Ordner als &amp;Baum</translation>
    </message>
    <message>
        <source>system %1</source>
        <translation>System %1</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>%1, zip format %2.%3</source>
        <translation>%1, Zip-Format %2.%3</translation>
    </message>
    <message>
        <source>wrong or no password</source>
        <translation>falsches oder kein Passwort</translation>
    </message>
    <message>
        <source>unsupported compression method</source>
        <translation>nicht unterstützte Kompressionsmethode</translation>
    </message>
    <message>
        <source>unsupported encryption</source>
        <translation>nicht unterstützte Verschlüsselung</translation>
    </message>
    <message>
        <source>damaged</source>
        <translation>beschädigt</translation>
    </message>
    <message>
        <source>could not be tested</source>
        <translation>konnte nicht geprüft werden</translation>
    </message>
    <message>
        <source>CRC-32 is %1, the entry says %2</source>
        <translation>CRC-32 ist %1, der Eintrag nennt %2</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TCommentDialog</name>
    <message>
        <source>Archive Comment</source>
        <translation>Archivkommentar</translation>
    </message>
    <message>
        <source>&amp;Comment of %1:</source>
        <translation>&amp;Kommentar von %1:</translation>
    </message>
    <message>
        <source>Archive comment</source>
        <translation>Archivkommentar</translation>
    </message>
    <message>
        <source>Save the comment</source>
        <translation>Den Kommentar speichern</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TDirBrowser</name>
    <message>
        <source>Places and drives</source>
        <translation>Orte und Laufwerke</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Persönlicher Ordner</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Schreibtisch</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Dokumente</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TEncryptDialog</name>
    <message>
        <source>Encrypt New Files</source>
        <translation>Neue Dateien verschlüsseln</translation>
    </message>
    <message>
        <source>ZipCrypto (weak, opened by every zip tool)</source>
        <translation>ZipCrypto (schwach, von jedem Zip-Programm zu öffnen)</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>&amp;Passwort:</translation>
    </message>
    <message>
        <source>&amp;Repeat password:</source>
        <translation>Passwort &amp;wiederholen:</translation>
    </message>
    <message>
        <source>&amp;Encryption:</source>
        <translation>&amp;Verschlüsselung:</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TEntryModel</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Relative Path</source>
        <translation>Relativer Pfad</translation>
    </message>
    <message>
        <source>Filename</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Zipped Size</source>
        <translation>Gepackte Größe</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Encrypted</source>
        <translation>Verschlüsselt</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>The zipped size as a share of the size</source>
        <translation>Die gepackte Größe als Anteil der Größe</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Verhältnis</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>Methode</translation>
    </message>
    <message>
        <source>CRC-32</source>
        <translation>CRC-32</translation>
    </message>
    <message>
        <source>Attributes</source>
        <translation>Attribute</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TForm1</name>
    <message>
        <source>Current Zip File:</source>
        <translation>Aktuelle Zip-Datei:</translation>
    </message>
    <message>
        <source>Zip</source>
        <translation>Zip</translation>
    </message>
    <message>
        <source>Unzip</source>
        <translation>Entpacken</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>Seiten</translation>
    </message>
    <message>
        <source>Files to Zip: %1</source>
        <translation>Zu packende Dateien: %1</translation>
    </message>
    <message>
        <source>File Count: %1</source>
        <translation>Anzahl der Dateien: %1</translation>
    </message>
    <message>
        <source>Current File Name: %1</source>
        <translation>Aktueller Dateiname: %1</translation>
    </message>
    <message>
        <source>Read-only view of %1</source>
        <translation>Schreibgeschützte Ansicht von %1</translation>
    </message>
    <message>
        <source>Halvern&apos;s Tarvex - Make a Zip File</source>
        <translation>Halvern&apos;s Tarvex – Zip-Datei erstellen</translation>
    </message>
    <message>
        <source>Halvern&apos;s Tarvex - Unzip a File</source>
        <translation>Halvern&apos;s Tarvex – Datei entpacken</translation>
    </message>
    <message>
        <source>%1 — Tarvex</source>
        <extracomment>The window&apos;s title with an archive open: its file name, then the program.</extracomment>
        <translation>%1 — Tarvex</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>A run is under way. Cancel it and close the window?</source>
        <translation>Ein Vorgang läuft noch. Abbrechen und das Fenster schließen?</translation>
    </message>
    <message>
        <source>Cannot find the file %1.</source>
        <translation>Die Datei %1 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>This is not a zip file.</source>
        <translation>Dies ist keine Zip-Datei.</translation>
    </message>
    <message>
        <source>Extract Here</source>
        <translation>Hier entpacken</translation>
    </message>
    <message>
        <source>Unzip beside the archive: a single top item as it is, several items into a folder named after the archive</source>
        <translation>Neben dem Archiv entpacken: ein einzelnes oberstes Element so, wie es ist, mehrere Elemente in einen Ordner mit dem Namen des Archivs</translation>
    </message>
    <message>
        <source>Extract to Folder</source>
        <translation>In Ordner entpacken</translation>
    </message>
    <message>
        <source>Unzip every file into a folder named after the archive</source>
        <translation>Alle Dateien in einen Ordner mit dem Namen des Archivs entpacken</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>Code Page of Old &amp;Names</source>
        <translation>Code&amp;page alter Namen</translation>
    </message>
    <message>
        <source>Zip Symbolic Links as &amp;Links</source>
        <translation>Symbolische Verknüpfungen als &amp;Verknüpfungen packen</translation>
    </message>
    <message>
        <source>Store a symbolic link as a link, not the file it points to (links that lead out of the destination are never made when unzipping)</source>
        <translation>Eine symbolische Verknüpfung als Verknüpfung speichern, nicht die Datei, auf die sie zeigt (Verknüpfungen, die aus dem Ziel hinausführen, werden beim Entpacken nie angelegt)</translation>
    </message>
    <message>
        <source>&amp;Preferences...</source>
        <translation>&amp;Weitere Einstellungen …</translation>
    </message>
    <message>
        <source>cp437 (DOS, the default)</source>
        <translation>cp437 (DOS, Voreinstellung)</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(keine)</translation>
    </message>
    <message>
        <source>&amp;Clear List</source>
        <translation>Liste &amp;leeren</translation>
    </message>
    <message>
        <source>Cannot find %1</source>
        <translation>%1 wurde nicht gefunden</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>NAME</translation>
    </message>
    <message>
        <source>Extract to %1/</source>
        <translation>Entpacken nach %1/</translation>
    </message>
    <message>
        <source>Please select a file first.</source>
        <translation>Bitte wählen Sie zuerst eine Datei aus.</translation>
    </message>
    <message>
        <source>Send the file: %1<byte value="xd"/>
 to the recycle bin?</source>
        <translation>Die Datei %1<byte value="xd"/>
 in den Papierkorb verschieben?</translation>
    </message>
    <message>
        <source>Delete cancelled</source>
        <translation>Löschen abgebrochen</translation>
    </message>
    <message>
        <source>Successfully sent: <byte value="xd"/>
%1 to recycle bin.</source>
        <translation>Erfolgreich verschoben: <byte value="xd"/>
%1 in den Papierkorb.</translation>
    </message>
    <message>
        <source>Delete Selected Items in List</source>
        <translation>Ausgewählte Einträge aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Remove Selected Files from List</source>
        <translation>Ausgewählte Dateien aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Clear Files in List</source>
        <translation>Dateien in der Liste leeren</translation>
    </message>
    <message>
        <source>Clear the List</source>
        <translation>Die Liste leeren</translation>
    </message>
    <message>
        <source>Add Selected Files to List</source>
        <translation>Ausgewählte Dateien zur Liste hinzufügen</translation>
    </message>
    <message>
        <source>Add All Directory Files to List</source>
        <translation>Alle Dateien des Verzeichnisses zur Liste hinzufügen</translation>
    </message>
    <message>
        <source>Add all files to list</source>
        <translation>Alle Dateien zur Liste hinzufügen</translation>
    </message>
    <message>
        <source>Add Folder with Everything in It</source>
        <translation>Ordner mit allem Inhalt hinzufügen</translation>
    </message>
    <message>
        <source>Add the folder selected in the tree, with all it holds</source>
        <translation>Den im Baum ausgewählten Ordner mit allem, was er enthält, hinzufügen</translation>
    </message>
    <message>
        <source>Create New Zip</source>
        <translation>Neue Zip-Datei erstellen</translation>
    </message>
    <message>
        <source>Add all files to a New Zip File</source>
        <translation>Alle Dateien in eine neue Zip-Datei packen</translation>
    </message>
    <message>
        <source>Add Files to Current Zip</source>
        <translation>Dateien zur aktuellen Zip-Datei hinzufügen</translation>
    </message>
    <message>
        <source>Add Files to Currently Open Zip</source>
        <translation>Dateien zur gerade geöffneten Zip-Datei hinzufügen</translation>
    </message>
    <message>
        <source>Add Files to Existing Zip File</source>
        <translation>Dateien zu einer vorhandenen Zip-Datei hinzufügen</translation>
    </message>
    <message>
        <source>Add Files to an Existing Zip</source>
        <translation>Dateien zu einer vorhandenen Zip-Datei hinzufügen</translation>
    </message>
    <message>
        <source>Make an Exe File</source>
        <translation>Selbstentpackende Datei erstellen</translation>
    </message>
    <message>
        <source>Make an EXE file</source>
        <translation>Eine selbstentpackende Datei erstellen</translation>
    </message>
    <message>
        <source>Encrypt New Files ...</source>
        <translation>Neue Dateien verschlüsseln …</translation>
    </message>
    <message>
        <source>Protect the files added to a zip with a password</source>
        <translation>Die zu einer Zip-Datei hinzugefügten Dateien mit einem Passwort schützen</translation>
    </message>
    <message>
        <source>Open a File to Unzip</source>
        <translation>Datei zum Entpacken öffnen</translation>
    </message>
    <message>
        <source>Open an Existing Files to Unzip</source>
        <translation>Eine vorhandene Datei zum Entpacken öffnen</translation>
    </message>
    <message>
        <source>Re-open Current Zip File</source>
        <translation>Aktuelle Zip-Datei neu öffnen</translation>
    </message>
    <message>
        <source>Open the Current Zip File</source>
        <translation>Die aktuelle Zip-Datei öffnen</translation>
    </message>
    <message>
        <source>Unzip Selected Files</source>
        <translation>Ausgewählte Dateien entpacken</translation>
    </message>
    <message>
        <source>Unzip Selected Files into the Current Directory.</source>
        <translation>Ausgewählte Dateien in das aktuelle Verzeichnis entpacken.</translation>
    </message>
    <message>
        <source>Unzip All Files in Zip File</source>
        <translation>Alle Dateien der Zip-Datei entpacken</translation>
    </message>
    <message>
        <source>Unzip All Files into the Current Directory</source>
        <translation>Alle Dateien in das aktuelle Verzeichnis entpacken</translation>
    </message>
    <message>
        <source>Delete Selected Files in Zip</source>
        <translation>Ausgewählte Dateien in der Zip-Datei löschen</translation>
    </message>
    <message>
        <source>Delete Selected Files in the Zip</source>
        <translation>Ausgewählte Dateien in der Zip-Datei löschen</translation>
    </message>
    <message>
        <source>Fix Zip File</source>
        <translation>Zip-Datei reparieren</translation>
    </message>
    <message>
        <source>Tries to extract any uncorrupt files from an incomplete zip</source>
        <translation>Versucht, alle unbeschädigten Dateien aus einer unvollständigen Zip-Datei zu retten</translation>
    </message>
    <message>
        <source>&amp;Info ...</source>
        <translation>&amp;Info …</translation>
    </message>
    <message>
        <source>Help and Information</source>
        <translation>Hilfe und Informationen</translation>
    </message>
    <message>
        <source>&amp;About ...</source>
        <translation>Ü&amp;ber …</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>&amp;Tutorial ...</source>
        <translation>&amp;Anleitung …</translation>
    </message>
    <message>
        <source>Tutorial</source>
        <translation>Anleitung</translation>
    </message>
    <message>
        <source>File Operations ...</source>
        <translation>Dateioperationen …</translation>
    </message>
    <message>
        <source>File Operations</source>
        <translation>Dateioperationen</translation>
    </message>
    <message>
        <source>&amp;Update Files</source>
        <translation>Dateien a&amp;ktualisieren</translation>
    </message>
    <message>
        <source>Update Files</source>
        <translation>Dateien aktualisieren</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Add All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Add Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>New Zip</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Add to Current</source>
        <translation>Zur aktuellen</translation>
    </message>
    <message>
        <source>Add to Zip...</source>
        <translation>Zu Zip …</translation>
    </message>
    <message>
        <source>Make Executable</source>
        <translation>Selbstentpacker</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <source>Unzip Selected</source>
        <translation>Auswahl entpacken</translation>
    </message>
    <message>
        <source>Unzip All</source>
        <translation>Alles entpacken</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Fix</source>
        <translation>Reparieren</translation>
    </message>
    <message>
        <source>Encrypt</source>
        <translation>Verschlüsseln</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Actions</source>
        <translation>&amp;Aktionen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Settings without a menu item of their own: the threads a run may use and the compression level</source>
        <translation>Einstellungen ohne eigenen Menüeintrag: die Threads, die ein Vorgang nutzen darf, und die Kompressionsstufe</translation>
    </message>
    <message>
        <source>Test Archive</source>
        <translation>Archiv prüfen</translation>
    </message>
    <message>
        <source>Check every entry of the archive without extracting</source>
        <translation>Jeden Eintrag des Archivs prüfen, ohne zu entpacken</translation>
    </message>
    <message>
        <source>Properties...</source>
        <translation>Eigenschaften …</translation>
    </message>
    <message>
        <source>Entries, sizes, methods and comment of the archive</source>
        <translation>Einträge, Größen, Methoden und Kommentar des Archivs</translation>
    </message>
    <message>
        <source>Edit Comment...</source>
        <translation>Kommentar bearbeiten …</translation>
    </message>
    <message>
        <source>Change the comment of the archive</source>
        <translation>Den Kommentar des Archivs ändern</translation>
    </message>
    <message>
        <source>Rename...</source>
        <translation>Umbenennen...</translation>
    </message>
    <message>
        <source>Give the entry or folder a new name</source>
        <translation>Dem Eintrag oder Ordner einen neuen Namen geben</translation>
    </message>
    <message>
        <source>Add to Folder...</source>
        <translation>Zum Ordner hinzufügen...</translation>
    </message>
    <message>
        <source>Add files into the chosen folder of the archive</source>
        <translation>Dateien in den gewählten Ordner des Archivs hinzufügen</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TFormAbout</name>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Urheberrecht</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TFormFileOps</name>
    <message>
        <source>Halvern&apos;s File Operations</source>
        <translation>Halvern&apos;s Dateioperationen</translation>
    </message>
    <message>
        <source>Delete the Selected File</source>
        <translation>Die ausgewählte Datei löschen</translation>
    </message>
    <message>
        <source>Create Directory</source>
        <translation>Verzeichnis anlegen</translation>
    </message>
    <message>
        <source>Create a New Directory</source>
        <translation>Ein neues Verzeichnis anlegen</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Current Directory</source>
        <translation>Aktuelles Verzeichnis</translation>
    </message>
    <message>
        <source>File to Delete:</source>
        <translation>Zu löschende Datei:</translation>
    </message>
    <message>
        <source>Files in Current Directory</source>
        <translation>Dateien im aktuellen Verzeichnis</translation>
    </message>
    <message>
        <source>New Directory Name:</source>
        <translation>Name des neuen Verzeichnisses:</translation>
    </message>
    <message>
        <source>Please enter a valid file.</source>
        <translation>Bitte geben Sie eine gültige Datei an.</translation>
    </message>
    <message>
        <source>Send the file to the recycle bin?</source>
        <translation>Die Datei in den Papierkorb verschieben?</translation>
    </message>
    <message>
        <source>Delete cancelled</source>
        <translation>Löschen abgebrochen</translation>
    </message>
    <message>
        <source>Successfully sent: <byte value="xd"/>
%1 to recycle bin.</source>
        <translation>Erfolgreich verschoben: <byte value="xd"/>
%1 in den Papierkorb.</translation>
    </message>
    <message>
        <source>Please enter a directory name.</source>
        <translation>Bitte geben Sie einen Verzeichnisnamen ein.</translation>
    </message>
    <message>
        <source>Cannot create %1</source>
        <translation>%1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Successfully created directory: <byte value="xd"/>
%1</source>
        <translation>Verzeichnis erfolgreich angelegt: <byte value="xd"/>
%1</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TPreferencesDialog</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Automatic (%1, one per core)</source>
        <translation>Automatisch (%1, einer je Kern)</translation>
    </message>
    <message>
        <source>How many threads zipping and unzipping may use. The archives written are the same with any number.</source>
        <translation>Wie viele Threads Packen und Entpacken nutzen dürfen. Die geschriebenen Archive sind bei jeder Anzahl gleich.</translation>
    </message>
    <message>
        <source>&amp;Threads:</source>
        <translation>&amp;Threads:</translation>
    </message>
    <message>
        <source>0 (store)</source>
        <translation>0 (nur speichern)</translation>
    </message>
    <message>
        <source>How hard files added on the Zip page are compressed: 0 stores them, 1 is the fastest, 9 the default; 10 to 12 make archives a few per cent smaller and take several times longer.</source>
        <translation>Wie stark die auf der Zip-Seite hinzugefügten Dateien komprimiert werden: 0 speichert sie nur, 1 ist am schnellsten, 9 die Voreinstellung; 10 bis 12 machen Archive einige Prozent kleiner und dauern ein Mehrfaches.</translation>
    </message>
    <message>
        <source>Compression &amp;level:</source>
        <translation>&amp;Kompressionsstufe:</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TProgressStrip</name>
    <message>
        <source>%1 MB/s</source>
        <translation>%1 MB/s</translation>
    </message>
    <message>
        <source>%1 KB/s</source>
        <translation>%1 KB/s</translation>
    </message>
    <message>
        <source>%1:%2 left</source>
        <translation>noch %1:%2</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stop the run under way</source>
        <translation>Den laufenden Vorgang anhalten</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TPropertiesDialog</name>
    <message>
        <source>Archive Properties</source>
        <translation>Eigenschaften des Archivs</translation>
    </message>
    <message>
        <source>Archive:</source>
        <translation>Archiv:</translation>
    </message>
    <message>
        <source>Entries:</source>
        <translation>Einträge:</translation>
    </message>
    <message>
        <source>Sizes:</source>
        <translation>Größen:</translation>
    </message>
    <message>
        <source>Ratio:</source>
        <translation>Verhältnis:</translation>
    </message>
    <message>
        <source>Methods:</source>
        <translation>Methoden:</translation>
    </message>
    <message>
        <source>Encryption:</source>
        <translation>Verschlüsselung:</translation>
    </message>
    <message>
        <source>Made by:</source>
        <translation>Erstellt mit:</translation>
    </message>
    <message>
        <source>Archive comment</source>
        <translation>Archivkommentar</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>Kommentar:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>%1 (%2 on disk)</source>
        <translation>%1 (%2 auf der Platte)</translation>
    </message>
    <message>
        <source>%1 files, %2 folders</source>
        <translation>%1 Dateien, %2 Ordner</translation>
    </message>
    <message>
        <source>%1 (%2 bytes), zipped %3 (%4 bytes)</source>
        <translation>%1 (%2 Bytes), gepackt %3 (%4 Bytes)</translation>
    </message>
    <message>
        <source>zipped to %1% of the size</source>
        <translation>auf %1 % der Größe gepackt</translation>
    </message>
    <message>
        <source>nothing to pack</source>
        <translation>nichts zu packen</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>every entry</source>
        <translation>jeder Eintrag</translation>
    </message>
    <message>
        <source>%1 of %2 entries</source>
        <translation>%1 von %2 Einträgen</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TRunController</name>
    <message>
        <source>The zip appears to be incomplete.
Or it isn&apos;t a zip file.
If you downloaded it, you might wish to try to download it again.
Fix Zip File (in the File menu) saves the entries that are still whole into a new zip file.</source>
        <translation>Die Zip-Datei scheint unvollständig zu sein.
Oder es ist keine Zip-Datei.
Wenn Sie sie heruntergeladen haben, laden Sie sie am besten erneut herunter.
„Zip-Datei reparieren“ (im Menü Datei) rettet die noch vollständigen Einträge in eine neue Zip-Datei.</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TRunNotice</name>
    <message>
        <source>Result of the extraction</source>
        <translation>Ergebnis des Entpackens</translation>
    </message>
    <message>
        <source>Show the files</source>
        <translation>Dateien anzeigen</translation>
    </message>
    <message>
        <source>Show the extracted files</source>
        <translation>Die entpackten Dateien anzeigen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Close the message</source>
        <translation>Meldung schließen</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TRunQuestions</name>
    <message>
        <source>%1 bytes, modified %2</source>
        <translation>%1 Bytes, geändert %2</translation>
    </message>
    <message>
        <source>File Exists Alert</source>
        <translation>Datei ist bereits vorhanden</translation>
    </message>
    <message>
        <source>Replace existing file %1?</source>
        <translation>Vorhandene Datei %1 ersetzen?</translation>
    </message>
    <message>
        <source>Existing file %1:</source>
        <translation>Vorhandene Datei %1:</translation>
    </message>
    <message>
        <source>From the archive:</source>
        <translation>Aus dem Archiv:</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>The password is wrong.</source>
        <translation>Das Passwort ist falsch.</translation>
    </message>
    <message>
        <source>%1 is protected by a password (%2).</source>
        <translation>%1 ist durch ein Passwort geschützt (%2).</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TSfxDialog</name>
    <message>
        <source>Self-Extracting Archive</source>
        <translation>Selbstentpackendes Archiv</translation>
    </message>
    <message>
        <source>Window &amp;caption:</source>
        <translation>&amp;Fenstertitel:</translation>
    </message>
    <message>
        <source>Window caption</source>
        <translation>Fenstertitel</translation>
    </message>
    <message>
        <source>&amp;Terms to agree to before extracting (leave empty for none):</source>
        <translation>&amp;Bedingungen, denen vor dem Entpacken zuzustimmen ist (leer lassen für keine):</translation>
    </message>
    <message>
        <source>Terms</source>
        <translation>Bedingungen</translation>
    </message>
    <message>
        <source>Make the executable</source>
        <translation>Programmdatei erstellen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TTestResults</name>
    <message>
        <source>Test Results</source>
        <translation>Prüfergebnisse</translation>
    </message>
    <message>
        <source>Tested entries</source>
        <translation>Geprüfte Einträge</translation>
    </message>
    <message>
        <source>Entry</source>
        <translation>Eintrag</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>No errors detected in %1 (%2 entries tested).</source>
        <translation>Keine Fehler in %1 gefunden (%2 Einträge geprüft).</translation>
    </message>
    <message>
        <source>%1 of %2 entries failed in %3.</source>
        <translation>%1 von %2 Einträgen in %3 fehlerhaft.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>FAILED: %1</source>
        <translation>FEHLER: %1</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TUnzipPage</name>
    <message>
        <source>%1 in %2</source>
        <translation>%1 in %2</translation>
    </message>
    <message>
        <source>PERMANENTLY delete selected file(s) in zip?</source>
        <translation>Ausgewählte Datei(en) in der Zip-Datei ENDGÜLTIG löschen?</translation>
    </message>
    <message>
        <source>Delete cancelled by user.</source>
        <translation>Löschen vom Benutzer abgebrochen.</translation>
    </message>
    <message>
        <source>Deleted %1 files.</source>
        <translation>%1 Dateien gelöscht.</translation>
    </message>
    <message>
        <source>Select a new name for the fixed file.</source>
        <translation>Einen neuen Namen für die reparierte Datei wählen.</translation>
    </message>
    <message>
        <source>Zip Files|*.ZIP</source>
        <translation>Zip-Dateien|*.ZIP</translation>
    </message>
    <message>
        <source>No entry could be saved from the damaged archive.</source>
        <translation>Aus dem beschädigten Archiv konnte kein Eintrag gerettet werden.</translation>
    </message>
    <message>
        <source>Repaired: %1 entries saved in %2.</source>
        <translation>Repariert: %1 Einträge in %2 gerettet.</translation>
    </message>
    <message>
        <source>Successfully unzipped %1 files.</source>
        <translation>%1 Dateien erfolgreich entpackt.</translation>
    </message>
    <message>
        <source>No file was unzipped.</source>
        <translation>Es wurde keine Datei entpackt.</translation>
    </message>
    <message>
        <source>Cannot create &quot;%1&quot;</source>
        <translation>„%1“ kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Couldn&apos;t UnZip the file</source>
        <translation>Die Datei konnte nicht entpackt werden</translation>
    </message>
    <message>
        <source>Couldn&apos;t view file</source>
        <translation>Die Datei konnte nicht angezeigt werden</translation>
    </message>
    <message>
        <source>Zip Files|*.zip</source>
        <translation>Zip-Dateien|*.zip</translation>
    </message>
    <message>
        <source>This is not a zip file.</source>
        <translation>Dies ist keine Zip-Datei.</translation>
    </message>
    <message>
        <source>Open an existing zip file.</source>
        <translation>Eine vorhandene Zip-Datei öffnen.</translation>
    </message>
    <message>
        <source>Destination for Files</source>
        <translation>Ziel für die Dateien</translation>
    </message>
    <message>
        <source>Destination Directory</source>
        <translation>Zielverzeichnis</translation>
    </message>
    <message>
        <source>Files in Current Directory</source>
        <translation>Dateien im aktuellen Verzeichnis</translation>
    </message>
    <message>
        <source>Files in Current Zip File</source>
        <translation>Dateien in der aktuellen Zip-Datei</translation>
    </message>
    <message>
        <source>Unzipped:</source>
        <translation>Entpackt:</translation>
    </message>
    <message>
        <source>Zipped:</source>
        <translation>Gepackt:</translation>
    </message>
    <message>
        <source>Filter by name</source>
        <translation>Nach Namen filtern</translation>
    </message>
    <message>
        <source>Comment saved.</source>
        <translation>Kommentar gespeichert.</translation>
    </message>
    <message>
        <source>Add to Folder %1</source>
        <translation>Zum Ordner %1 hinzufügen</translation>
    </message>
    <message>
        <source>Added %1 files to %2.</source>
        <translation>%1 Dateien zu %2 hinzugefügt.</translation>
    </message>
    <message>
        <source>A name cannot be empty.</source>
        <translation>Ein Name darf nicht leer sein.</translation>
    </message>
    <message>
        <source>A name cannot contain &quot;/&quot;: &quot;%1&quot;.</source>
        <translation>Ein Name darf kein „/“ enthalten: „%1“.</translation>
    </message>
    <message>
        <source>Renamed to %1.</source>
        <translation>Umbenannt in %1.</translation>
    </message>
</context>
<context>
    <name>tarvex::app::TZipPage</name>
    <message>
        <source>Drives and Directories</source>
        <translation>Laufwerke und Verzeichnisse</translation>
    </message>
    <message>
        <source>Files in Current Directory</source>
        <translation>Dateien im aktuellen Verzeichnis</translation>
    </message>
    <message>
        <source>List of Files to Zip</source>
        <translation>Liste der zu packenden Dateien</translation>
    </message>
    <message>
        <source>Zip Files|*.zip|Exe Files|*.exe|All Files|*.*</source>
        <translation>Zip-Dateien|*.zip|Exe-Dateien|*.exe|Alle Dateien|*.*</translation>
    </message>
    <message>
        <source>Self-extracting Files|*.run|Exe Files|*.exe|Zip Files|*.zip|All Files|*.*</source>
        <translation>Selbstentpackende Dateien|*.run|Exe-Dateien|*.exe|Zip-Dateien|*.zip|Alle Dateien|*.*</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1: no such file</source>
        <translation>%1: Datei nicht vorhanden</translation>
    </message>
    <message>
        <source>%1: cannot be read</source>
        <translation>%1: kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>These files could not be added:</source>
        <translation>Diese Dateien konnten nicht hinzugefügt werden:</translation>
    </message>
    <message>
        <source>(and %1 more)</source>
        <translation>(und %1 weitere)</translation>
    </message>
    <message>
        <source>Cannot create a file in &quot;%1&quot;</source>
        <translation>In „%1“ kann keine Datei angelegt werden</translation>
    </message>
    <message>
        <source>Please select some files to add.</source>
        <translation>Bitte wählen Sie Dateien zum Hinzufügen aus.</translation>
    </message>
    <message>
        <source>Successfully zipped %1 files of %2.</source>
        <translation>%1 von %2 Dateien erfolgreich gepackt.</translation>
    </message>
    <message>
        <source>No file was zipped.</source>
        <translation>Es wurde keine Datei gepackt.</translation>
    </message>
    <message>
        <source>Create a New Zip File.</source>
        <translation>Eine neue Zip-Datei erstellen.</translation>
    </message>
    <message>
        <source>Cannot replace &quot;%1&quot;: %2</source>
        <translation>„%1“ kann nicht ersetzt werden: %2</translation>
    </message>
    <message>
        <source>Add Files to an existing zip</source>
        <translation>Dateien zu einer vorhandenen Zip-Datei hinzufügen</translation>
    </message>
    <message>
        <source>Create a self extracting archive.</source>
        <translation>Ein selbstentpackendes Archiv erstellen.</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;</source>
        <translation>Die Datei „%1“ kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Successfully made %1 files into an EXE.</source>
        <translation>%1 Dateien erfolgreich zu einer selbstentpackenden Datei gemacht.</translation>
    </message>
    <message>
        <source>&amp;Method:</source>
        <translation>&amp;Methode:</translation>
    </message>
    <message>
        <source>Deflate</source>
        <translation>Deflate</translation>
    </message>
    <message>
        <source>Store</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>BZip2</source>
        <translation>BZip2</translation>
    </message>
    <message>
        <source>LZMA</source>
        <translation>LZMA</translation>
    </message>
    <message>
        <source>XZ</source>
        <translation>XZ</translation>
    </message>
    <message>
        <source>Zstandard</source>
        <translation>Zstandard</translation>
    </message>
    <message>
        <source>PPMd</source>
        <translation>PPMd</translation>
    </message>
    <message>
        <source>Compression method</source>
        <translation>Kompressionsmethode</translation>
    </message>
    <message>
        <source>Methods other than Deflate and Store need a recent unzip tool</source>
        <translation>Andere Methoden als Deflate und Speichern brauchen ein aktuelles Entpackprogramm</translation>
    </message>
    <message>
        <source>&amp;Level:</source>
        <translation>&amp;Stufe:</translation>
    </message>
    <message>
        <source>Compression level</source>
        <translation>Kompressionsstufe</translation>
    </message>
    <message>
        <source>0 stores, 1 is fastest, 9 smallest; 10 to 12 make Deflate smaller still, slowly</source>
        <translation>0 speichert, 1 ist am schnellsten, 9 am kleinsten; 10 bis 12 machen Deflate noch kleiner, aber langsam</translation>
    </message>
</context>
<context>
    <name>tarvex::app::ThelpContents</name>
    <message>
        <source>Help and Information - %1</source>
        <translation>Hilfe und Informationen – %1</translation>
    </message>
    <message>
        <source>Tarvex Help</source>
        <translation>Tarvex-Hilfe</translation>
    </message>
    <message>
        <source>Read the tutorial installed with the program</source>
        <translation>Die mit dem Programm installierte Anleitung lesen</translation>
    </message>
    <message>
        <source>README</source>
        <translation>README</translation>
    </message>
    <message>
        <source>What the program does and how it is built</source>
        <translation>Was das Programm tut und wie es gebaut ist</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Close this box</source>
        <translation>Dieses Fenster schließen</translation>
    </message>
</context>
</TS>
