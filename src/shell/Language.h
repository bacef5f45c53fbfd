#pragma once

// The program speaks Brazilian Portuguese whatever the workstation's own language: its
// numbers and dates, and the texts of the toolkit's standard dialogs (files, printing,
// message box buttons).

// Sets the default locale and installs the translations; call once the application
// object exists. False when the toolkit's own catalog could not be found (its texts
// then stay in English; the program's own texts are Portuguese anyway).
bool SetUpLanguage();
