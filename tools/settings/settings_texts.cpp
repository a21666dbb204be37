/*
 * Supplies the wording of the settings window: a table of language-file keys with built-in English
 * texts, and the lookup object that lays a language file's values over them. A Texts object starts
 * out complete in English, then Take is called once for each key and value read from a file and
 * replaces the texts it recognises. Readers index the result by St, so table, enum and stored
 * array share one order. With fills the single placeholder a text may carry.
 */
#include "settings_texts.h"

namespace settings {

// Entry i belongs to the St enumerator with value i; nothing but position ties them together. A
// text added in the middle of St needs its entry at the same place here, or the later captions
// shift by one. An extra entry does not compile, but a lacking one does: the last element then
// holds null pointers, and the constructor would build a string from null. Translators' files
// refer to the keys, so renaming one drops its translation and the English text shows.
const std::array<TextEntry, kTextCount> kTexts = {{
    {L"tr-set-title", L"Ambrix Settings"},
    {L"tr-set-ask", L"Ask before these folder operations"},
    {L"tr-set-asknote", L"Ambrix shows its dialog before each operation ticked here."},
    {L"tr-set-move", L"&Move"},
    {L"tr-set-copy", L"&Copy"},
    {L"tr-set-delete", L"&Delete"},
    {L"tr-set-rename", L"&Rename or create"},
    {L"tr-set-donotshow", L"&Quiet while Explorer's progress window shows"},
    {L"tr-set-donotshownote", L"One question for a drag of many folders; a refused one does not stop the rest."},
    {L"tr-set-cancelonly", L"Offer Cancel onl&y"},
    {L"tr-set-cancelonlynote", L"The dialog has no OK button: an operation asked about can only be refused."},
    {L"tr-set-logrefused", L"Log refused operations &too"},
    {L"tr-set-logrefusednote", L"Otherwise the activity log holds only the operations that went ahead."},
    {L"tr-set-log", L"Activity log"},
    {L"tr-set-logon", L"&Keep an activity log"},
    {L"tr-set-logonnote", L"One line for each folder operation: time, user, action, source and destination."},
    {L"tr-set-logfolder", L"Log &folder:"},
    {L"tr-set-logsize", L"Size &limit (bytes):"},
    {L"tr-set-logsizenote", L"Beyond it the log is renamed to .old.txt and a new one begins."},
    {L"tr-set-logutf8", L"Write the log in &UTF-8 (every character kept)"},
    {L"tr-set-eventlog", L"Also re&port to the event log (Application)"},
    {L"tr-set-position", L"Where the dialog appears"},
    {L"tr-set-centred", L"Ce&ntred on the screen"},
    {L"tr-set-fixed", L"Fi&xed, in pixels from the top left:"},
    {L"tr-set-positionnote", L"A fixed position of 0 keeps the dialog centred in that direction."},
    {L"tr-set-debug", L"De&bug mode"},
    {L"tr-set-debugnote", L"The dialog for every operation, with its codes; placement figures in the log."},
    {L"tr-set-website", L"&Website:"},
    {L"tr-set-websitenote", L"Opened by the link on the dialog's credits panel: an http:// or https:// address."},
    {L"tr-set-protect", L"Guard &only these folders:"},
    {L"tr-set-protectnote",
     L"Only operations in or into these folder trees are asked about; empty: every folder. Separate them with ; as "
     L"in D:\\Projects;%USERPROFILE%\\Documents (variables are expanded); * and ? match within one folder name."},
    {L"tr-set-effect", L"In effect"},
    {L"tr-set-restartnote", L"Saved changes reach Explorer's windows after Explorer restarts."},
    {L"tr-set-restart", L"Restart &Explorer"},
    {L"tr-set-tryit", L"Try &it"},
    {L"tr-set-tryitnote", L"Asks the copy hooks about moving a sample folder, as Explorer does."},
    {L"tr-set-openlog", L"Open activity lo&g"},
    {L"tr-set-save", L"&Save"},
    {L"tr-set-close", L"Close"},
    {L"tr-set-saved", L"Saved. Restart Explorer to have its windows use the new settings."},
    {L"tr-set-nothingchanged", L"Nothing has changed: nothing was saved."},
    {L"tr-set-needsrights", L"Saving these settings needs administrator rights: Save asks for them."},
    {L"tr-set-readonlyfile", L"The settings file is marked read-only, so nothing can be saved: %1"},
    {L"tr-set-notelevatable", L"This account cannot write the settings file, so nothing can be saved: %1"},
    {L"tr-set-rightsdeclined", L"Nothing was saved: administrator rights were not given."},
    {L"tr-set-notsaved", L"Nothing was saved: %1"},
    {L"tr-set-toolarge", L"The settings file is larger than 1 MB; it is left as it is. Open it in an editor: %1"},
    {L"tr-set-utf16", L"The settings file is UTF-16 text; Ambrix reads ANSI text only. Save it as ANSI: %1"},
    {L"tr-set-binary", L"The settings file holds bytes that are no text; it is left as it is: %1"},
    {L"tr-set-unreadable", L"The settings file cannot be read; it is left as it is: %1"},
    {L"tr-set-changedondisk",
     L"The settings file was changed since this window read it. Save your changes into it anyway? The settings you "
     L"changed replace what is there; everything else in the file stays."},
    {L"tr-set-badfolder", L"Give the log folder as a full path, such as C:\\ProgramData\\Ambrix\\Logs."},
    {L"tr-set-badsize", L"Give the size limit as a whole number of bytes from 1024 to 2147483647."},
    {L"tr-set-badposition", L"Give the position as a whole number of pixels from 0 to 32767."},
    {L"tr-set-noposition", L"Give a fixed position above 0 in at least one direction, or choose Centred."},
    {L"tr-set-badwebsite", L"Give the website as a full address that begins with http:// or https://."},
    {L"tr-set-badprotect",
     L"Give each folder to guard as a full path, such as D:\\Projects or \\\\server\\share\\Finance. This one would be "
     L"ignored: %1"},
    {L"tr-set-notincodepage", L"This text holds characters that the settings file cannot keep on this system."},
    {L"tr-set-registered", L"%1 programs:"},
    {L"tr-set-notregistered", L"%1 programs: not registered"},
    {L"tr-set-nohandlers", L"No copy hook is registered for folders: Explorer asks nobody."},
    {L"tr-set-restartask",
     L"Restart Explorer now? Its windows close and the taskbar comes back after a moment; files being copied by "
     L"Explorer should finish first."},
    {L"tr-set-restartdone", L"Explorer was restarted: its windows now use the saved settings."},
    {L"tr-set-restartfailed", L"Explorer could not be restarted (%1). Log off and on again instead."},
    {L"tr-set-tryallowed", L"The copy hooks let the sample move go ahead (nothing was moved)."},
    {L"tr-set-tryrefused", L"The copy hooks refused the sample move, as they will in Explorer."},
    {L"tr-set-trynohook", L"No copy hook is registered for folders: Explorer asks nobody."},
    {L"tr-set-tryfailed", L"The sample folder could not be made: %1"},
    {L"tr-set-logisoff", L"The activity log is off: tick Keep an activity log and save first."},
    {L"tr-set-policy", L"Set by your administrator's policy, so they cannot be changed here: %1."},
    {L"tr-set-protectignored", L"These folders to guard are no full paths, so Ambrix ignores them: %1."},
}};

// Filling the English texts in first means a language file may be absent, partial or out of order:
// what it does not supply simply stays as set here.
Texts::Texts() {
  for (std::size_t i = 0; i < kTextCount; ++i) texts_[i] = kTexts[i].english;
}

// Searches the table in order for the key. An unknown "tr-set-" key changes nothing, and when a
// file repeats a key the later value that is not empty replaces the earlier one.
void Texts::Take(ambrix::TextView key, ambrix::TextView value) {
  // The prefix is 7 characters long. A shorter key is compared whole and fails the test, since
  // substr from position 0 does not throw.
  if (key.substr(0, 7) != L"tr-set-") return;
  for (std::size_t i = 0; i < kTextCount; ++i) {
    // An empty value does not count as a translation, so a line with a key and nothing after it
    // leaves the present text standing instead of blanking a caption.
    if (key == kTexts[i].key && !value.empty()) {
      texts_[i] = ambrix::Text(value);
      return;
    }
  }
}

// Works on a copy, so the stored text keeps its placeholder for the next call. For NotSaved,
// "Nothing was saved: %1", the placeholder is found at position 19 and its two characters give way
// to the inserted text.
ambrix::Text Texts::With(St id, ambrix::TextView inserted) const {
  ambrix::Text text = (*this)[id];
  const std::size_t at = text.find(L"%1");
  // One replacement without a rescan: a "%1" inside the inserted path or reason stays as it is. A
  // text without the placeholder comes back unchanged, which lets callers use With for texts that
  // take no detail.
  if (at != ambrix::Text::npos) text.replace(at, 2, inserted);
  return text;
}

}  // namespace settings
