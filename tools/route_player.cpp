#include "tools/route_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "game/items.h"
#include "game/player_motion.h"
#include "game/player_physics.h"
#include "game/player_shots.h"
#include "game/pools.h"

namespace veltrin::routes {
namespace {

const int kBlazeCost = ShotMagicCost(0);
const Muzzle kStandingMuzzle = MuzzleOffset(1, 0, kStand), kCrouchedMuzzle = MuzzleOffset(1, 1, kSquat);
// A standing shot is fired at an enemy kShortOfFlight inside its flight, a low
// one where a walk stops at one kPastFlight beyond (it comes on meanwhile).
constexpr int kShortOfFlight = 20, kPastFlight = 16;
const Keys kWalkingShot{kKeyDown, kKeyShot};
constexpr int kStepFrames = 3000;  // before a looking step gives up
constexpr int kBlockingSlack = 60;  // a blocking sequence met on the way (the key switch's flash)
// A hop over a bullet: how far ahead (more the lateness) and how near the
// bullets are judged, the jump's press, and the frames spare at the latest.
constexpr int kHopHorizon = 60, kHopMargin = 4, kHopPress = 20, kSpare = 4;
constexpr int kHopHeight = 2 * kCellSize;  // how high over the body an enemy in a hop is watched for

std::string Outcome(bool done) {
  if (done && player.dead == 0) return "";
  return std::string(player.dead != 0 ? "died" : "frames ran out") + " on floor " + std::to_string(floorNumber + 1) +
         " at " + std::to_string(player.x) + "," + std::to_string(player.y);
}

// 0 shut, 1 open; -1 off the floors.
int ChestMark() {
  return floorNumber >= 0 && floorNumber < kFloorCount ? gameState.FloorProgress.floorItems[floorNumber][kSlotChest] : -1;
}
// Confirms the chest's window once it is read and the keys queued before it
// are out; again after another look while it still shows.
std::function<void()> ConfirmingChest(ScriptedPlay& play) {
  return [&play, looked = 0]() mutable {
    const bool shows = ChestMark() == 0 && gameState.FloorProgress.floorValue[floorNumber] != -1;
    if (!shows || ++looked <= kChestReadingFrames + 2 || !play.Finished()) return;
    play.Hold({kKeyJump}, kMinimumPress);
    looked = 0;
  };
}

// `keys` queued for `frames` frames; a change of keys reaches the game the
// returned frames late, what was held going on.
int Decide(RoutePlayer& self, const Keys& keys, int frames) {
  self.play.Clear();
  const int late = keys != self.held ? self.late : 0;
  self.play.Hold(self.held, late);
  self.play.Hold(keys, frames);
  self.held = keys;
  return late;
}

// Of `moves` (tried in order), the one to press now: a reaction late it
// clears the bullets, a few frames later it would not. None while one that
// clears can still wait; when none clears, the one met latest.
std::optional<Move> DodgeNow(const RoutePlayer& self, const std::vector<Move>& moves) {
  const int horizon = kHopHorizon + self.late;
  const auto hitAfter = [&](const Move& move, int wait) {
    return FirstBulletHit(CourseOf(wait, move, horizon, WayOf(self.held)), horizon, kHopMargin);
  };
  const Move* latest = &moves.front();
  int latestHit = -1;
  for (const Move& move : moves) {
    const int wait = KeysOf(move) != self.held ? self.late : 0, hit = hitAfter(move, wait);
    if (hit >= horizon && hitAfter(move, wait + kSpare) < horizon) return move;
    if (hit > latestHit) latest = &move, latestHit = hit;
  }
  return latestHit >= horizon ? std::nullopt : std::optional<Move>(*latest);
}

template <typename Done, typename Act>
void Looking(RoutePlayer& self, Done done, Act act) {
  for (const int start = self.play.frames(); self.problem.empty() && !done();) {
    if (self.play.frames() - start > kStepFrames) self.problem = Outcome(false);
    else act();
  }
}

// `keys` held a press at least and until `reached`, then a reaction more.
template <typename Reached>
void HoldUntil(RoutePlayer& self, const Keys& keys, Reached reached) {
  const int start = self.play.frames();
  Looking(self, [&] { return self.play.frames() - start >= kMinimumPress && reached(); }, [&] { Hold(self, keys, 1); });
  Hold(self, keys, kMinimumPress);
}

void HoldTo(RoutePlayer& self, const Keys& keys, int column) {
  const int x = StandingX(column), way = WayOf(keys);
  // A late player lets go as far before the place as the body goes on meanwhile.
  HoldUntil(self, keys, [&] { return way * (player.x + self.late * player.velocityX - x) >= 0; });
}

void RideAcross(RoutePlayer& self, int from, int to) {
  constexpr int kLongestStep = 30;
  const int nearX = from * kCellSize, farX = to * kCellSize;
  // The step that ends with the near foot over the platform's middle at its turn.
  const int press = PressTo(self, nearX + kCellSize / 2 - kFeetProbeLeft, {kKeyRight}, 1, kLongestStep);
  // Until the platform comes within `near` pixels of the turn at `x` (one
  // already closer is let go by).
  const auto comes = [&self](int x, int near) {
    int before = PlatformDistance(x);
    HoldUntil(self, {}, [&] { return std::exchange(before, PlatformDistance(x)) > near && before <= near; });
  };
  comes(nearX, kMovingObjectStep * (self.late + press));
  Press(self, {kKeyRight}, press);
  comes(farX, kMovingObjectStep * self.late + kCellSize / 2);
  HoldTo(self, {kKeyRight}, to + 2);
}

// A walk with no column holds ground at least `frames` frames; an advancing
// one meets enemies standing rather than shooting low on the way.
void Walk(RoutePlayer& self, const Keys& keys, std::optional<int> column, int frames, bool advancing = false) {
  // A Blaze Shot's reaches past the player's x, standing and low; an enemy
  // within kJumpedNear without the magic for a shot is jumped.
  const int flight = ShotFlight(0, player.shotLevel[0]);
  const int reach = kStandingMuzzle.x + flight - kShortOfFlight, lowReach = kCrouchedMuzzle.x + flight + kPastFlight;
  constexpr int kJumpedNear = 120;
  constexpr int kPause = 60;  // an enemy on its way is waited for through a pause in its walk
  const int goal = column ? StandingX(*column) : player.x, way = !column ? 0 : goal >= player.x ? 1 : -1;
  const Keys walk = KeysOf(Move{way});
  Keys aim = keys;
  aim.erase(kKeyShot);
  // What is seen, and the arrival, are judged as they will be when a late answer comes.
  const int lead = self.late, horizon = kHopHorizon + lead, start = self.play.frames();
  int before = EnemyAhead(kHopHeight), nearer = start;
  bool coming = false;
  const auto done = [&] {
    if (way != 0) return way * (player.x + lead * player.velocityX - goal) >= 0;
    const int distance = EnemyAhead(kHopHeight);
    coming = distance >= 0 && distance <= reach;
    if (distance >= 0 && before >= 0 && distance < before) nearer = self.play.frames();
    before = distance;
    return self.play.frames() - start >= frames && !coming && (distance < 0 || self.play.frames() - nearer >= kPause);
  };
  Looking(self, done, [&] {
    const bool walking = !walk.empty() && self.held == walk;
    const int enemy = EnemyAhead();
    const Move goingOn{walking ? way : 0, false, false, self.held.count(kKeyDown) != 0, horizon};
    if (player.airborne == 0 && FirstBulletHit(CourseOf(0, goingOn, horizon), horizon, kHopMargin) < horizon) {
      // A bullet on course: a hop on (not over a key just ahead), in place or
      // back, a crouch or a stop, as late as it still clears.
      const int ahead = way < 0 ? -1 : 1;
      std::vector<Move> dodges = {{0, true, false, false, kHopPress}, {0, false, false, true, 2 * kMinimumPress},
                                  {0, false, false, false, kMinimumPress}, {-ahead, true, false, false, kHopPress}};
      constexpr int kKeyNear = 200;
      const int key = ColumnOf(Key()), keyOff = ahead * (StandingX(key) - player.x);
      if (key < 0 || keyOff < 0 || keyOff > kKeyNear) dodges.insert(dodges.begin(), {ahead, true, false, false, kHopPress});
      const std::optional<Move> dodge = DodgeNow(self, dodges);
      if (dodge) Trace(self, "dodge " + LettersOf(KeysOf(*dodge)));
      return dodge ? Press(self, KeysOf(*dodge), dodge->press) : Hold(self, self.held, 1);
    }
    // Advancing, the walk stops where an enemy (one in a hop too) comes into
    // a Blaze Shot's reach of where it would stop.
    const int closing = static_cast<int>(lead * std::fabs(player.velocityX)), hopping = EnemyAhead(kHopHeight);
    if (advancing && hopping >= 0 &&
        hopping - std::fabs(RestX(WayOf(player.velocityX), kMinimumPress + lead) - player.posX) <= lowReach) {
      Trace(self, "hold");
      return Walk(self, keys, std::nullopt, kMinimumPress);
    }
    // Otherwise a walk shoots low at an enemy in reach once it stops (in the
    // air only in a leap). A low shot passes under a walker in its hop: one
    // seen hopping is shot coming down or just landed (or once close), the
    // magic's last shot only once it is down to the shot's line; one that
    // stood a pause's length is taken for a walker.
    const bool lastShot = player.magic < 2 * kBlazeCost;
    bool passesUnder = false;
    for (const EnemyRecord& e : enemies) {
      if (e.life <= 0) self.hopSeen.erase(&e);  // an enemy put in a freed slot starts unseen
      if (e.life <= 0 || e.flying != 0) continue;
      int& hopped = self.hopSeen[&e];
      if (e.moveState != 0) hopped = self.play.frames();
      const int stood = self.play.frames() - hopped;
      const bool timely = stood <= kMinimumPress || stood >= kPause || enemy - closing <= kJumpedNear;
      const bool over = e.fallSpeed < 0.0 || (lastShot && stood == 0 && e.y + e.bodyBottom < player.y + kCrouchedMuzzle.y);
      passesUnder = passesUnder || (std::max(0, e.x - player.x) == enemy && (over || !timely));
    }
    if (!advancing && (player.airborne == 0 || walking) && way >= 0 && enemy >= 0 && !passesUnder &&
        enemy - closing <= (way > 0 ? lowReach : reach) && player.magic >= kBlazeCost) {
      Trace(self, "shoot");
      // Only the first shot comes late; a player facing back turns first.
      if (walking || player.facing < 0) Hold(self, {kKeyRight}, kMinimumPress);
      Press(self, keys, kMinimumPress, aim);
      return Press(self, aim, kMinimumPress, keys);
    }
    if (player.airborne != 0) return Hold(self, self.held, 1);
    // A wall, gap or spikes are jumped at once, an enemy a reaction on; a
    // walker close in its hop is waited for to come down, given the magic.
    const bool enemyClose = way > 0 && enemy >= 0 && enemy - closing <= kJumpedNear;
    const bool obstacle = way > 0 && ObstacleAhead(lead);
    if (enemyClose && passesUnder && player.magic >= kBlazeCost && !obstacle) {
      Trace(self, "wait");
      return Hold(self, {}, kMinimumPress);
    }
    if (obstacle || enemyClose) {
      Trace(self, "leap");
      if (enemyClose && !obstacle) Hold(self, walk, kMinimumPress);
      return Press(self, {kKeyRight, kKeyJump}, kHopPress, walk);
    }
    // Walking on after a stop is a press, but for a careful step to what is met standing.
    if (way != 0) return Hold(self, walk, walking || advancing ? 1 : kMinimumPress);
    return Hold(self, coming ? aim : Keys{}, kMinimumPress);
  });
}

void WalkShortOf(RoutePlayer& self, int column, int cells) {
  const int way = StandingX(column) > player.x ? 1 : -1;
  if (std::abs(StandingX(column) - player.x) > cells * kCellSize) Walk(self, kWalkingShot, column - cells * way, 0);
}

void StopAt(RoutePlayer& self, int column) {
  // At rest up to kShort pixels before the column's middle or kPast past it.
  constexpr int kShort = 15, kPast = 3, kAim = (kShort - kPast) / 2, kLongestPress = 40;
  const int goal = StandingX(column);
  // On ice what is left below one frame's braking creeps on: as good as standing.
  const auto onIce = [] { return player.onSlipperyFloor != 0 && player.airborne == 0; };
  // The jump is held while the body rises, or it would fall short.
  const auto withWay = [](int way) { return KeysOf(Move{way, player.airborne != 0 && player.velocityY < 0}); };
  // Where the slide ends if let go now (on ice a brake held goes on as planned).
  const auto rest = [&] {
    if (onIce() && WayOf(self.held) * player.velocityX < 0) return RestX(0, 0);
    return RestX(0, 0, WayOf(self.held), withWay(0) != self.held ? self.late : 0);
  };
  const auto within = [&] { const double at = rest(); return at >= goal - kShort && at <= goal + kPast; };
  const auto still = [&] {
    return player.airborne == 0 && std::fabs(player.velocityX) < (onIce() ? WalkAcceleration(player) : 0.01);
  };
  Looking(self, [&] { return still() && within(); }, [&] {
    if (within()) {
      // On ice, braked for a planned count of frames, so lateness cannot turn it into walking back.
      const int brake = static_cast<int>(std::fabs(player.velocityX) / WalkAcceleration(player));
      return onIce() && !still() ? Press(self, withWay(-WayOf(player.velocityX)), brake) : Hold(self, withWay(0), 1);
    }
    // The press whose slide ends nearest the aim (a walk going on is let go
    // a reaction on at the soonest); while the longest is, the walk goes on.
    // On ice it ends in the brake.
    const int way = rest() > goal ? -1 : 1;
    const bool walkingOn = WayOf(self.held) == way && WayOf(player.velocityX) != -way;
    const int shortest = player.airborne != 0 ? 1 : kMinimumPress + (walkingOn ? self.late : 0);
    const int press = PressTo(self, goal - kAim, withWay(way), shortest, kLongestPress);
    return press == kLongestPress ? Hold(self, withWay(way), 1) : Press(self, withWay(way), press, withWay(onIce() ? -way : 0));
  });
  Hold(self, {}, kMinimumPress);
}

void OpenChest(RoutePlayer& self, int column) {
  // The walk meets what comes up to three cells before the chest, then leans
  // into it from whichever side the body is on while its window is answered.
  WalkShortOf(self, column, 3);
  self.play.SetFrameHook(ConfirmingChest(self.play));
  const auto lean = [&] { Hold(self, {StandingX(column) > player.x ? kKeyRight : kKeyLeft}, kMinimumPress); };
  Looking(self, [] { return ChestMark() == 1; }, lean);
  self.play.SetFrameHook({});
  Hold(self, {}, 30);
}

void Answer(RoutePlayer& self, const std::function<Keys(bool)>& decide, const std::function<bool()>& done) {
  constexpr int kReading = 20, kLook = 20;  // a window read, a press looked at before the next
  int mainLoopFrame = self.play.frames();  // the last frame the game's main loop ran
  int nextDecision = 0;
  self.play.SetFrameHook([&] {
    // Frames pass without the main loop while the game waits in a window.
    const int now = self.play.frames(), inWindow = now - mainLoopFrame - 1;
    if (now < nextDecision || (inWindow > 0 && inWindow < kReading)) return;
    const Keys keys = decide(inWindow > 0);
    if (keys.empty()) return;
    self.held = {};  // each press is let go before the next is decided
    nextDecision = now + Decide(self, keys, kMinimumPress) + kMinimumPress + kLook;
  });
  const bool answered = self.play.RunUntil([&] { return (mainLoopFrame = self.play.frames(), done() || player.dead != 0); },
                                           kStepFrames);
  self.play.SetFrameHook({});
  self.play.Clear();
  self.held = {};
  self.problem = Outcome(answered);
}

}  // namespace

Keys KeysOf(const Move& move) {
  Keys keys;
  if (move.jump || move.drop) keys.insert(kKeyJump);
  if (move.drop || move.crouch) keys.insert(kKeyDown);
  if (move.way != 0) keys.insert(move.way > 0 ? kKeyRight : kKeyLeft);
  return keys;
}

int WayOf(const Keys& keys) { return keys.count(kKeyRight) != 0 ? 1 : keys.count(kKeyLeft) != 0 ? -1 : 0; }

void Trace(const RoutePlayer& self, const std::string& what) {
  if (!self.trace) return;
  std::fprintf(stderr, "  %-24s x %5d y %5d frame %6d magic %2d keys %d:", what.c_str(), player.x, player.y,
               self.play.frames(), player.magic, player.keys);
  for (const EnemyRecord& e : enemies) if (e.life > 0) std::fprintf(stderr, " %d,%d(%d)", e.x, e.y, e.life);
  std::fprintf(stderr, " bullets");
  for (const ShotRecord& b : enemyBullets) if (b.inUse != 0) std::fprintf(stderr, " %d,%d", int(b.x), int(b.y));
  std::fprintf(stderr, "\n");
}

void Hold(RoutePlayer& self, const Keys& keys, int frames) {
  if (!self.problem.empty()) return;
  const int late = Decide(self, keys, frames);
  self.problem = Outcome(self.play.RunUntil([&] { return self.play.Finished() || player.dead != 0; },
                                            late + frames + kBlockingSlack));
}

void Press(RoutePlayer& self, const Keys& keys, int frames, const Keys& after) {
  Hold(self, keys, frames);
  self.held = after;
}

int PressTo(const RoutePlayer& self, double x, const Keys& keys, int shortest, int longest) {
  const int late = keys != self.held ? self.late : 0;
  const auto miss = [&](int frames) { return std::fabs(RestX(WayOf(keys), frames, WayOf(self.held), late) - x); };
  int best = shortest;
  for (int frames = shortest + 1; frames <= longest; ++frames) {
    if (miss(frames) < miss(best)) best = frames;
  }
  return best;
}

Route& Route::Press(Keys keys, int frames) {
  steps_.push_back({LettersOf(keys) + ":" + std::to_string(frames), std::move(keys), frames, {}});
  return *this;
}
Route& Route::Wait(int frames) { return Press({}, frames); }

Route& Route::Add(std::string name, std::vector<Place> places, std::function<void(RoutePlayer&, Columns)> act) {
  const auto play = [places, act](RoutePlayer& self) {
    std::vector<int> columns;
    for (const Place& place : places) {
      columns.push_back(ColumnOf(place));
      if (columns.back() < 0) return void(self.problem = "the floor has no such place");
    }
    act(self, columns);
  };
  steps_.push_back({std::move(name), {}, 0, play});
  return *this;
}
Route& Route::At(const std::string& name, const Place& place, std::function<void(RoutePlayer&, int)> act) {
  return Add(name + " " + place.label, {place}, [act](RoutePlayer& self, Columns at) { act(self, at[0]); });
}

Route& Route::HoldTo(Keys keys, Place place) {
  return At("HoldTo " + LettersOf(keys), place, [keys](RoutePlayer& self, int at) { routes::HoldTo(self, keys, at); });
}
Route& Route::WalkTo(Place place) {
  return At("WalkTo", place, [](RoutePlayer& self, int at) { Walk(self, kWalkingShot, at, 0); });
}
Route& Route::Advance(Keys keys, Place place) {
  return At("Advance " + LettersOf(keys), place,
            [keys](RoutePlayer& self, int at) { Walk(self, keys, at, 0, /*advancing=*/true); });
}
Route& Route::StopAt(Place place) { return At("StopAt", place, routes::StopAt); }
Route& Route::WaitFor(std::string what, std::function<bool()> seen) {
  return Add("WaitFor " + what, {}, [seen](RoutePlayer& self, Columns) { HoldUntil(self, {}, seen); });
}
Route& Route::Answer(std::string what, std::function<Keys(bool)> decide, std::function<bool()> done) {
  return Add("Answer " + what, {}, [decide, done](RoutePlayer& self, Columns) { routes::Answer(self, decide, done); });
}
Route& Route::HoldGround(Keys keys, int frames) {
  return Add("HoldGround " + LettersOf(keys) + ":" + std::to_string(frames), {},
             [keys, frames](RoutePlayer& self, Columns) { Walk(self, keys, std::nullopt, frames); });
}
Route& Route::RideAcross(Place from, Place to) {
  return Add("RideAcross " + from.label + " to " + to.label, {from, to},
             [](RoutePlayer& self, Columns at) { routes::RideAcross(self, at[0], at[1]); });
}
Route& Route::Fight(Keys keys, FightSettings how) {
  return Add("Fight " + LettersOf(keys), how.place ? std::vector{*how.place} : std::vector<Place>{},
             [keys, how](RoutePlayer& self, Columns at) { routes::Fight(self, keys, how, at.empty() ? -1 : at[0]); });
}

Route& Route::ReadSign() { return StopAt(Sign()).Press({kKeyUp}, 8).Wait(40).Press({kKeyJump}, 6).Wait(30); }
Route& Route::UseRecoveryPoint(Place where) {
  return StopAt(where).Press({kKeyUp}, 8).WaitFor("the magic filled", [] { return player.magic == player.maxMagic; });
}
Route& Route::OpenChest() { return At("OpenChest at", Chest(), routes::OpenChest); }
Route& Route::TakeDoor(int number) {
  // The walk meets what comes up to two cells before the door.
  At("WalkTo", Door(number), [](RoutePlayer& self, int at) { WalkShortOf(self, at, 2); });
  return StopAt(Door(number)).Press({kKeyUp}, 8);
}
Route& Route::Then(const Route& more) {
  steps_.insert(steps_.end(), more.steps_.begin(), more.steps_.end());
  return *this;
}

std::string RoutePlayer::Run(const Route& route) {
  const std::vector<Route::Step>& steps = route.steps_;
  const auto jittered = [this](int frames) {
    if (pressJitter <= 0) return frames;
    return std::max(1, frames + std::uniform_int_distribution<int>(-pressJitter, pressJitter)(jitter));
  };
  problem.clear();
  for (std::size_t index = 0, end = 0; index < steps.size(); index = end) {
    play.Clear();
    if (!steps[index].act) {
      // Keys a looking step left held change late.
      int frames = Decide(*this, steps[index].keys, 0);
      for (; end < steps.size() && !steps[end].act; ++end) {
        const int length = jittered(steps[end].frames);
        play.Hold(steps[end].keys, length);
        held = steps[end].keys;
        frames += length;
      }
      // A jittered walk may run into a chest in the middle of these presses.
      play.SetFrameHook(ConfirmingChest(play));
      problem = Outcome(play.RunUntil([&] { return play.Finished() || player.dead != 0; }, frames + 400));
      play.SetFrameHook({});
    } else {
      steps[end++].act(*this);
    }
    Trace(*this, steps[end - 1].name);
    if (!problem.empty()) return "step " + std::to_string(end - 1) + " " + steps[end - 1].name + ": " + problem;
  }
  return "";
}

}  // namespace veltrin::routes
