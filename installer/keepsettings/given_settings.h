// The settings an administrator gives an installer on its command line:
// msiexec's public properties (INTERCEPT=13, named as the settings file's
// keys in upper case) and Setup's switches (/INTERCEPT=13). Which settings
// they are, whether each value may be written (the settings window's rule,
// settings::CheckValue) and what the installer says when one may not.
// Portable: no Windows header.
#pragma once

#include <string>
#include <vector>

#include "settings_form.h"

namespace given {

using ambrix::Text;
using ambrix::TextView;
using settings::Change;
using settings::FitsCodePage;

// One setting as the administrator gave it: `name` is how a message names
// it ("INTERCEPT=13", "/INTERCEPT=13", "LOGFILE empty (EMPTYSETTINGS)"),
// `key` the settings file's key.
struct Given {
  Text name;
  std::string key;
  Text value;
};

// The settings file's key a name stands for (a setting's name in any case),
// or empty when it names no setting.
std::string KeyOf(TextView name);

// The settings among Setup's arguments (those after the program): each
// "/KEY=value" whose KEY names a setting; the arguments from the first one
// that begins with "/D=" on are the installation folder's, as Setup reads it.
std::vector<Given> FromSetupArguments(const std::vector<Text>& arguments);

// The settings that the package's property EMPTYSETTINGS lists (their names
// separated by commas, semicolons or spaces) written empty, added to
// `given`; the message when it names something that is no setting, or a
// setting that `given` holds a value for.
Text AddEmptied(TextView list, std::vector<Given>& given);

// The changes to make, in the order given (a key given twice takes its last
// value), or the message that names the first value that may not be
// written and what that setting takes; nothing is then to be changed.
struct Checked {
  std::vector<Change> changes;
  Text problem;
};
Checked Check(const std::vector<Given>& given, FitsCodePage fits);

}  // namespace given
