// The program's own messages in the reader's language, through gettext: the help, the usage
// errors, the reasons for not starting and the hosts' notices. The text screen's words are the
// system's own and never pass through here.
//
// Every message is written in English and marked where it stands: _("...") translates it there,
// N_("...") only marks a text that is kept in a table and translated where it is used. The
// catalogues are po/<language>.po, compiled at build time.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace pp::l10n {

// Chooses the messages' language from the environment as gettext does (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG) and finds the catalogues: in locale/ beside the program when it runs from
// its build tree, else where the installation put them. Takes LC_CTYPE and LC_MESSAGES from the
// environment, no other category (numbers keep their decimal point).
void init();

// `message` in the reader's language; `message` itself where there is no translation (no
// catalogue, a damaged one, an empty entry, a locale that is not installed, init() not called).
const char* tr(const char* message);

// `pattern` with each "%s" in it replaced by the next of `args`; a "%s" past the last of them
// stays as it is.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace pp::l10n

// The marks that po/catalogue.sh looks for.
#define _(message) ::pp::l10n::tr(message)
#define N_(message) message
