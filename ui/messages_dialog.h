// The columns of the Messages dialog: the header line each shows and its first width.
#pragma once

struct zViewColumn {
  const char* name;  // the header line's name, also the column's title
  int width;         // pixels
};

enum { VIEW_COLUMN_COUNT = 4 };
extern const zViewColumn VIEW_COLUMNS[VIEW_COLUMN_COUNT];
