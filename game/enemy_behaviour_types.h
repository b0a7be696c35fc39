// The behaviour types' own moves, which the frame's behaviour step runs
// before the wall, ledge and gravity rules every enemy shares, and the two
// motions both halves use.
#pragma once

#include "game/enemies.h"

// Runs enemy `enemy`'s behaviour type for one frame.
void RunBehaviourStep(int enemy);
// Starts a walker's jump: up at the hop speed plus its speed2.
void StartEnemyJump(EnemyRecord& e);
// `value` moved by `step` towards `target`, never past it.
double MoveTowards(double value, double target, double step);
