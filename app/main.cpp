#include "textformat/Catalog.h"

int main() {
  TextFormat::register_catalog();
  return 0;
}
