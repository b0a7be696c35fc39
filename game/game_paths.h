// The start directory every game path is built on: the directory current at
// start-up, followed by a relative path that begins with "\".
#pragma once

#include <string>

#include "game/game_string.h"

extern GameString currentDirectory;

// Reads the current directory in full (no length limit) into
// currentDirectory; 0, or -1 with an empty directory and a log line.
int ReadStartDirectory();
// currentDirectory followed by relative ("\data_en\x.png").
GameString GamePath(const char* relative);
// The data set's folder, and the archive the library reads in its place.
inline constexpr char kDataFolder[] = "\\data_en";
inline constexpr char kDataArchive[] = "\\data_en.vtr";

// What the start directory holds of a data set.
struct DataSetPlaces {
  bool folder;
  bool archive;  // a file by the archive's name, whole or not
};
DataSetPlaces FindDataSet();
// True when the data archive opens as an archive: its header and tables are
// whole. The library passes over one that does not, as if it were not there.
bool DataArchiveOpens();
// A game path as the system names the file on disk ("/home/x/data_en/x.png"),
// for messages to the player; the path as it is when it does not convert.
std::string DiskFileName(const GameString& path);
