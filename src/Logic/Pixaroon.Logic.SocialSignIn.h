#pragma once
// A social sign-in that this program opened in the browser. The service finishes it through a
// link of the program's URL scheme carrying the account key; such a link is taken only while a
// sign-in started here is pending, so a web page cannot sign the user in to an account of its own.

// Marks a social sign-in as started now (it stays pending for ten minutes).
void NoteSocialSignInStarted();
// True while a sign-in started here is pending; ATake ends it (one key per sign-in).
bool SocialSignInPending(bool ATake = false);
