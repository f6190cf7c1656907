#pragma once
// URLs as Quiver shows and keeps them: without the password that a URL may
// carry ("https://ann:secret@host/x" becomes "https://ann@host/x"), so that
// no message, register entry or listing holds it.

#include <string>

std::string RedactedUrl(const std::string& url);
