// Keeps one Windows program running while the tests run under Wine, so that
// Wine's own services (started with the first program of a session, stopped
// after the last) start once instead of once for every test. Ends by itself
// after 20 minutes, should nothing stop it earlier.
#include <windows.h>

int main() {
  ::Sleep(20 * 60 * 1000);
  return 0;
}
