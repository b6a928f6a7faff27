// The picture, texture, flat and sprite lumps of the project's own IWAD. Everything is drawn
// from code: each picture says in words what it is, walls and flats carry their names, sprites
// show their frame letter and rotation.
#include "iwad_art.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// ---- Colours (palette ramps, light to dark) ----

constexpr int16_t BLACK = 0, WHITE = 4;
// Each of these helpers turns a step into a palette index, 0 being the lightest. The clamp keeps a
// step that runs over inside its own ramp: Grey(40) gives 111, the last grey, where plain addition
// would give 120, which is a green. Drawing code leans on this and passes unchecked steps.
int16_t Grey(int k) { return (int16_t)(80 + std::clamp(k, 0, 31)); }
int16_t Red(int k) { return (int16_t)(168 + std::clamp(k, 0, 23)); }
int16_t Blue(int k) { return (int16_t)(192 + std::clamp(k, 0, 15)); }
int16_t Green(int k) { return (int16_t)(112 + std::clamp(k, 0, 15)); }
int16_t Brown(int k) { return (int16_t)(64 + std::clamp(k, 0, 15)); }
int16_t Flesh(int k) { return (int16_t)(16 + std::clamp(k, 0, 15)); }
int16_t Yellow(int k) { return (int16_t)(224 + std::clamp(k, 0, 7)); }
int16_t Orange(int k) { return (int16_t)(208 + std::clamp(k, 0, 15)); }
int16_t Night(int k) { return (int16_t)(240 + std::clamp(k, 0, 7)); }

// A run of neighbouring palette entries from light to dark. Its last index is first + count - 1,
// and count must be at least 1, because Shade clamps to the range 0 to count - 1.
struct RampDef {
    int first, count;
};
// The ramps do not overlap, and several meet end to end: kGreys ends at 111 and kGreens starts at
// 112. A count that is too large would therefore spill into the next colour without any error.
constexpr RampDef kEarth{128, 16}, kGreys{80, 32}, kBrowns{64, 16}, kBeige{48, 16}, kReds{168, 24},
    kBlues{192, 16}, kGreens{112, 16}, kOlive{144, 8}, kWood{152, 8}, kOranges{208, 16}, kFlesh{16, 16},
    kYellows{224, 8};

// Picks a ramp entry by proportion, so one wall or flat style works with ramps of different
// lengths. Shade(kGreys, 14, 16) is 14 * 31 / 16 = 27, index 107; with the 8 entries of kOlive it
// is 14 * 7 / 16 = 6, index 150. Division rounds towards the light end, a den of 0 counts as 1,
// and results outside the ramp stick to its ends.
int16_t Shade(RampDef r, int num, int den)
{
    // num/den of the way from light to dark
    return (int16_t)(r.first + std::clamp(num * (r.count - 1) / std::max(den, 1), 0, r.count - 1));
}

// Used for pictures and wall patches alike. Flats must not come this way: they have no header or
// posts and go through ART_EncodeFlat.
void AddPicture(WadWriter &wad, const std::string &name, const ArtImage &img)
{
    WADW_AddLump(wad, name, ART_EncodePatch(img));
}

// A word or two as a picture of its own, for menus and labels.
ArtImage Label(const std::string &text, int16_t colour, int scale, int16_t shadow, int pad_w = 0, int pad_h = 0)
{
    // Room for the shadow is added to the right and below, half the scale but at least one pixel:
    // scale 2 adds 1 and scale 6 adds 3. A negative shadow colour means no shadow and adds
    // nothing.
    int w = ART_TextWidth(text, scale) + (shadow >= 0 ? std::max(1, scale / 2) : 0);
    int h = ART_FONT_H * scale + (shadow >= 0 ? std::max(1, scale / 2) : 0);
    // Text without any inked width still gives a picture of at least one pixel each way. The
    // padding is a total for both sides, and half of it goes before the text, so an odd pixel
    // lands on the right or at the bottom.
    ArtImage img = ART_NewImage(std::max(1, w + pad_w), std::max(1, h + pad_h));
    ART_Text(img, pad_w / 2, pad_h / 2, text, colour, scale, shadow);
    return img;
}

// ---- Full-screen pages ----

ArtImage Page(int16_t top, int16_t bottom, const std::string &title, const std::vector<std::string> &lines,
              int16_t title_colour = WHITE, int16_t text_colour = Yellow(0))
{
    // Thirteen lines fit on a page: the first is at row 56, each next one 11 rows lower, so the
    // thirteenth covers rows 200 - 12 to 194, just above the inner frame's bottom row 197. An
    // empty string leaves a blank line.
    ArtImage img = ART_NewImage(320, 200);
    ART_Gradient(img, top, bottom);
    // a frame and a faint grid so that scaling and offsets show
    for (int x = 0; x < 320; x += 32)
        for (int y = 0; y < 200; y++)
            if (y % 4 == 0)
                ART_Put(img, x, y, Grey(20));
    // The frames come after the grid because the grid also puts dots in column 0, which would
    // otherwise break up the outer frame.
    ART_FrameRect(img, 0, 0, 320, 200, Grey(4));
    ART_FrameRect(img, 2, 2, 316, 196, Grey(16));
    ART_TextCentred(img, 160, 16, title, title_colour, 3, BLACK);
    int y = 56;
    for (const std::string &l : lines) {
        ART_TextCentred(img, 160, y, l, text_colour, 1, BLACK);
        y += 11;
    }
    return img;
}

ArtImage TitlePage(const IwadOptions &opt)
{
    ArtImage img = ART_NewImage(320, 200);
    ART_Gradient(img, Night(0), Night(7));
    // The fixed seed starts the same number sequence in every run, so the stars do not vary from
    // one build of the IWAD to the next.
    ArtRng rng(7);
    for (int i = 0; i < 120; i++)
        ART_Put(img, rng.Range(320), rng.Range(120), Grey(rng.Range(12)));
    // hills
    for (int x = 0; x < 320; x++) {
        // The ground's top row is 150 plus a sawtooth of -12 to 12 rows, less a triangle wave 40
        // columns long and up to 10 rows high. At x = 0 that is 150 - 12 - 0 = 138, and at x = 20
        // it is 150 + 3 - 10 = 143. Below 138 the green step reaches 12 + 61 / 12 = 17 in the last
        // row, which Green clamps to 15.
        int h = 150 + (int)(12 * ((x * 7 / 13) % 17 - 8) / 8) - (x % 40 < 20 ? x % 20 : 20 - x % 20) / 2;
        for (int y = h; y < 200; y++)
            ART_Put(img, x, y, Green(12 + (y - h) / 12));
    }
    // The texts are drawn last so that they lie over the sky and the hills; the page's name at row
    // 182 sits on the hills.
    ART_TextCentred(img, 160, 28, "QEL", Red(2), 10, BLACK);
    ART_TextCentred(img, 160, 110, opt.first_game ? "FIRST GAME LAYOUT" : "SECOND GAME LAYOUT", Yellow(0), 2, BLACK);
    ART_TextCentred(img, 160, 134, "THE PROJECT'S OWN GAME DATA", WHITE, 1, BLACK);
    ART_TextCentred(img, 160, 182, "TITLEPIC", Grey(8), 1, BLACK);
    return img;
}

// Lines across a full-screen page from row top down, dy apart, then lines down it dx apart.
void Grid(ArtImage &img, int top, int dx, int dy, int16_t colour)
{
    // dx and dy must be above zero, or these loops would never end. The vertical lines are drawn
    // second and start at top too, so the rows above top stay untouched.
    for (int y = top; y < 200; y += dy)
        for (int x = 0; x < 320; x++)
            ART_Put(img, x, y, colour);
    for (int x = 0; x < 320; x += dx)
        for (int y = top; y < 200; y++)
            ART_Put(img, x, y, colour);
}

// The second game's intermission background: the top, where the intermission draws "FINISHED"
// and "ENTERING" with the level names, is left plain, and the picture's name sits at the bottom.
ArtImage InterPage()
{
    ArtImage img = ART_NewImage(320, 200);
    ART_Gradient(img, Grey(18), Grey(31));
    // Rows 0 to 47 stay free. The cross lines fall on rows 48, 72 and so on to 192, and the
    // vertical ones on columns 0, 40 and so on to 280. The frame has to follow, since the line in
    // column 0 would cover part of it.
    Grid(img, 48, 40, 24, Grey(14));
    ART_FrameRect(img, 0, 0, 320, 200, Grey(4));
    ART_Text(img, 6, 190, "INTERPIC", WHITE, 1, BLACK);
    return img;
}

// Intermission map of a first-game episode: the level spots the intermission marks.
ArtImage EpisodeMap(int episode)
{
    // One row for each episode, with its nine spots in level order as x, y on the 320 x 200 page.
    // The episode number indexes this table and both colour tables without a check, so it must be
    // 0 to 2.
    static const int spots[3][9][2] = {
        {{185, 164}, {148, 143}, {69, 122}, {209, 102}, {116, 89}, {166, 55}, {71, 56}, {135, 29}, {71, 24}},
        {{254, 25}, {97, 50}, {188, 64}, {128, 78}, {214, 92}, {133, 130}, {208, 136}, {148, 140}, {235, 158}},
        {{156, 168}, {48, 154}, {174, 95}, {265, 75}, {130, 48}, {279, 23}, {198, 48}, {140, 25}, {281, 136}},
    };
    const int16_t tops[3] = {Green(6), Brown(4), Red(10)};
    const int16_t bottoms[3] = {Green(15), Brown(15), Red(23)};
    ArtImage img = ART_NewImage(320, 200);
    ART_Gradient(img, tops[episode], bottoms[episode]);
    Grid(img, 0, 20, 20, Grey(24));
    // Nine spots need eight joining lines, hence the bound of 8: spot i + 1 is read as well. The
    // route is drawn before the circles so that they hide the line ends.
    for (int i = 0; i < 8; i++)
        ART_Line(img, spots[episode][i][0], spots[episode][i][1], spots[episode][i + 1][0], spots[episode][i + 1][1],
                 Yellow(4));
    for (int i = 0; i < 9; i++) {
        ART_FillCircle(img, spots[episode][i][0], spots[episode][i][1], 6, Grey(2));
        // The digit is 7 rows high, so starting 3 rows above the centre puts it in the middle of
        // the circle, from 3 rows above to 3 below.
        ART_TextCentred(img, spots[episode][i][0] + 1, spots[episode][i][1] - 3, std::to_string(i + 1), BLACK);
    }
    char name[16];
    // The lump name counts episodes from 0 while the heading counts from 1, so WIMAP0 shows
    // EPISODE 1.
    std::snprintf(name, sizeof name, "WIMAP%d", episode);
    ART_Text(img, 6, 190, name, WHITE, 1, BLACK);
    ART_Text(img, 6, 6, "EPISODE " + std::to_string(episode + 1), WHITE, 2, BLACK);
    return img;
}

// ---- Status bar ----

ArtImage BigDigit(char c, int16_t colour)
{
    // 14 x 16 cells
    ArtImage img = ART_NewImage(14, 16);
    // At scale 2 a 5x7 glyph takes at most 10 x 14 pixels. From (2, 1) it ends at column 11 and
    // row 14, which leaves space for the shadow. The cell keeps its size for narrow characters
    // such as the minus, so numbers line up.
    ART_Text(img, 2, 1, std::string(1, c), colour, 2, Red(20));
    return img;
}

ArtImage SmallDigit(int d, int16_t colour)
{
    // The cell is one column and one row larger than the 3x5 digit. Those stay transparent and
    // keep neighbouring digits apart.
    ArtImage img = ART_NewImage(4, 6);
    ART_Digit(img, 0, 0, d, colour);
    return img;
}

// A face 24 wide and 29 high: eyes and mouth by expression, blood marks by pain level.
enum Expression { FACE_STRAIGHT, FACE_RIGHT, FACE_LEFT, FACE_OUCH, FACE_EVIL, FACE_KILL, FACE_GOD, FACE_DEAD };

// Pain runs from 0 to 4 and darkens the skin from flesh step 2 to step 10, still lighter than the
// step 13 used for the mouth. The variant, 0 to 2, moves the pupils by -1 to 1 and has no effect
// on the faces that look left or right.
ArtImage Face(int pain, Expression ex, int variant)
{
    ArtImage img = ART_NewImage(24, 29);
    int16_t skin = Flesh(2 + pain * 2), dark = Flesh(13);
    for (int y = 1; y < 29; y++)
        for (int x = 1; x < 23; x++) {
            // Doubled coordinates keep the oval test in whole numbers. The centre is (12, 15) and
            // the half axes are 11 and 14 pixels, so the doubled axes are 22 and 28. The test is
            // (dx/22)^2 + (dy/28)^2 <= 1 multiplied out, which avoids rounding.
            int dx = 2 * x - 24, dy = 2 * y - 30;
            if (dx * dx * 28 * 28 + dy * dy * 22 * 22 <= 22 * 22 * 28 * 28)
                ART_Put(img, x, y, skin);
        }
    ART_FillRect(img, 4, 1, 16, 4, Brown(10));   // hair
    // Positive values move the pupils towards the right edge of the picture. Variant 1 gives 0, a
    // straight look, which is why the faces without variants of their own are asked for with 1.
    int look = ex == FACE_RIGHT ? 2 : ex == FACE_LEFT ? -2 : (variant - 1);
    if (ex == FACE_DEAD) {
        // Five steps along both diagonals draw a cross over each eye, centred on (8, 11) and (16,
        // 11).
        for (int k = -2; k <= 2; k++) {
            ART_Put(img, 8 + k, 11 + k, BLACK);
            ART_Put(img, 8 + k, 11 - k, BLACK);
            ART_Put(img, 16 + k, 11 + k, BLACK);
            ART_Put(img, 16 + k, 11 - k, BLACK);
        }
    } else {
        int16_t eye = ex == FACE_GOD ? Yellow(0) : WHITE;
        ART_FillRect(img, 6, 9, 5, 4, eye);
        ART_FillRect(img, 14, 9, 5, 4, eye);
        if (ex != FACE_GOD) {
            ART_FillRect(img, 8 + look, 10, 2, 2, ex == FACE_KILL ? Red(4) : Blue(8));
            ART_FillRect(img, 16 + look, 10, 2, 2, ex == FACE_KILL ? Red(4) : Blue(8));
        }
        // The brows slope down towards the nose, from row 6 at the outer ends to row 8 at the
        // inner ones.
        if (ex == FACE_KILL || ex == FACE_EVIL) {
            ART_Line(img, 5, 6, 11, 8, BLACK);
            ART_Line(img, 19, 6, 13, 8, BLACK);
        }
    }
    // The default mouth serves the straight, left, right and god faces.
    switch (ex) {
    case FACE_OUCH: ART_FillCircle(img, 12, 21, 3, BLACK); break;
    case FACE_EVIL: ART_Line(img, 6, 19, 12, 23, BLACK); ART_Line(img, 12, 23, 18, 19, BLACK); break;
    case FACE_KILL: ART_FillRect(img, 7, 20, 10, 3, BLACK); ART_FillRect(img, 8, 21, 8, 1, WHITE); break;
    case FACE_DEAD: ART_FillRect(img, 8, 21, 8, 2, Red(10)); break;
    default: ART_FillRect(img, 8, 21, 8, 2, dark); break;
    }
    // The seed depends on the pain level alone, so the marks stay in place when the expression
    // changes at the same level. There are three for each level, from none at 0 to twelve at 4,
    // and they go on last, over eyes and mouth.
    ArtRng rng(11 + pain * 7);
    for (int i = 0; i < pain * 3; i++)
        ART_FillRect(img, 3 + rng.Range(18), 5 + rng.Range(20), 2, 2, Red(8));
    return img;
}

ArtImage StatusBar()
{
    ArtImage img = ART_NewImage(320, 32, Grey(18));
    for (int x = 0; x < 320; x += 4)
        ART_Put(img, x, 0, Grey(10));
    // panels: ammo, health, arms, face, armour, keys, ammo table
    struct { int x, w; const char *label; } panels[] = {
        {2, 44, "AMMO"}, {48, 56, "HEALTH"}, {104, 40, "ARMS"}, {143, 34, ""}, {178, 58, "ARMOR"}, {237, 12, ""},
        {250, 68, ""}};
    // Panels are drawn in table order and later ones win. The arms panel covers columns 104 to 143
    // and the face panel starts at 143, so that shared column belongs to the face. An empty label
    // leaves its panel without text.
    for (auto &p : panels) {
        ART_FillRect(img, p.x, 2, p.w, 28, Grey(24));
        ART_FrameRect(img, p.x, 2, p.w, 28, Grey(8));
        ART_TextCentred(img, p.x + p.w / 2, 22, p.label, Grey(4));
    }
    // the ammunition table: a coloured mark for each row (bullets, shells, rockets, cells) and
    // the slash between current and maximum
    const int16_t ammo[4] = {Yellow(2), Red(4), Orange(10), Blue(4)};
    for (int i = 0; i < 4; i++) {
        // Rows are 6 pixels apart, with marks starting at rows 6, 12, 18 and 24. The slash of each
        // row uses the same step, so the two must change together.
        ART_FillRect(img, 254, 6 + 6 * i, 12, 3, ammo[i]);
        ART_Line(img, 293, 10 + 6 * i, 295, 5 + 6 * i, Grey(6));
    }
    return img;
}

ArtImage ArmsPanel()
{
    // This repeats the ARMS panel of StatusBar with the same width, frame rows 2 to 29, colours
    // and label position. A change to one of them needs the same change in the other.
    ArtImage img = ART_NewImage(40, 32, Grey(24));
    ART_FrameRect(img, 0, 2, 40, 28, Grey(8));
    ART_TextCentred(img, 20, 22, "ARMS", Grey(4));
    return img;
}

ArtImage KeyIcon(int k)
{
    // 0-2 cards blue, yellow, red; 3-5 skulls
    const int16_t colours[3] = {Blue(4), Yellow(0), Red(2)};
    ArtImage img = ART_NewImage(8, 8);
    // Both kinds share the colour order, so 1 is the yellow card and 4, with 4 % 3 = 1, the yellow
    // skull.
    int16_t c = colours[k % 3];
    if (k < 3) {
        ART_FillRect(img, 1, 0, 6, 8, c);
        ART_FrameRect(img, 1, 0, 6, 8, WHITE);
    } else {
        ART_FillCircle(img, 4, 3, 3, c);
        ART_FillRect(img, 2, 6, 5, 2, c);
        ART_Put(img, 3, 3, BLACK);
        ART_Put(img, 5, 3, BLACK);
    }
    return img;
}

// ---- Intermission ----

ArtImage WiDigit(char c)
{
    // The cell is two columns narrower than the status bar's big digits. The glyph starts at
    // column 1, so it reaches column 10 at most and its shadow column 11, the last one.
    ArtImage img = ART_NewImage(12, 16);
    ART_Text(img, 1, 1, std::string(1, c), Red(2), 2, BLACK);
    return img;
}

ArtImage WiLabel(const std::string &text)
{
    // Level titles differ from these labels in colour only. Both are 7 * 2 + 1 = 15 rows high
    // whatever their text, and their width follows the text.
    return Label(text, Red(2), 2, BLACK);
}

ArtImage LevelTitle(const std::string &text)
{
    return Label(text, WHITE, 2, BLACK);
}

// ---- Misc ----

ArtImage BorderPiece(int kind)
{
    // 0 top, 1 bottom, 2 left, 3 right, 4-7 corners
    ArtImage img = ART_NewImage(8, 8, Grey(14));
    // The coloured edge is on the side that faces the view: the bottom of the top piece, the right
    // of the left piece. Light edges at the top and left against dark ones at the bottom and right
    // make the view look sunken. Any kind above 3 gives the same framed corner.
    switch (kind) {
    case 0: ART_FillRect(img, 0, 6, 8, 2, Grey(4)); break;
    case 1: ART_FillRect(img, 0, 0, 8, 2, Grey(28)); break;
    case 2: ART_FillRect(img, 6, 0, 2, 8, Grey(4)); break;
    case 3: ART_FillRect(img, 0, 0, 2, 8, Grey(28)); break;
    default: ART_FrameRect(img, 0, 0, 8, 8, Grey(4)); break;
    }
    return img;
}

ArtImage Thermo(int kind)
{
    // 0 left end, 1 cell, 2 right end, 3 the dot
    ArtImage img = ART_NewImage(8, 13);
    // The pieces are placed side by side, so they share a height of 13 and a dark groove in rows 2
    // to 10. The left end opens its groove to the right and the right end to the left, so it runs
    // through without a break. The pixel in the cell marks where each repeated cell ends.
    switch (kind) {
    case 0: ART_FillRect(img, 2, 0, 6, 13, Grey(6)); ART_FillRect(img, 4, 2, 4, 9, Grey(26)); break;
    case 1: ART_FillRect(img, 0, 0, 8, 13, Grey(6)); ART_FillRect(img, 0, 2, 8, 9, Grey(26)); ART_Put(img, 7, 6, Grey(16)); break;
    case 2: ART_FillRect(img, 0, 0, 6, 13, Grey(6)); ART_FillRect(img, 0, 2, 4, 9, Grey(26)); break;
    default: ART_FillRect(img, 1, 2, 6, 9, Red(2)); ART_FrameRect(img, 1, 2, 6, 9, WHITE); break;
    }
    return img;
}

ArtImage SaveSlot(int kind)
{
    // The height goes with the top offset of 10. Drawn 7 rows below the text line and lifted by
    // 10, the 14 rows cover -3 to 10 around text that takes rows 0 to 6.
    ArtImage img = ART_NewImage(8, 14, Brown(12));
    ART_FillRect(img, 0, 0, 8, 1, Brown(2));
    ART_FillRect(img, 0, 13, 8, 1, Brown(2));
    // Only the end pieces get an upright stroke. The middle piece has none, so any number of them
    // can be set in a row without a seam.
    if (kind == 0) ART_FillRect(img, 0, 0, 2, 14, Brown(2));
    if (kind == 2) ART_FillRect(img, 6, 0, 2, 14, Brown(2));
    // the menu draws the frame 7 rows below the slot's text line: lift it so it surrounds the text
    img.top = 10;
    return img;
}

ArtImage Cursor(int frame)
{
    ArtImage img = ART_NewImage(20, 19);
    for (int y = 0; y < 19; y++) {
        // The width grows from 1 to 10 over rows 0 to 9 and shrinks back to 1 by row 18, which
        // makes a triangle pointing right. The two frames swap their colours, so showing them in
        // turn makes the cursor blink.
        int w = y < 10 ? y + 1 : 19 - y;
        ART_FillRect(img, 2, y, w, 1, frame ? Yellow(0) : Red(2));
    }
    ART_FillCircle(img, 5, 9, 2, frame ? Red(2) : Yellow(0));
    return img;
}

ArtImage DiskIcon(bool cd)
{
    ArtImage img = ART_NewImage(16, 16, Grey(26));
    ART_FrameRect(img, 0, 0, 16, 16, WHITE);
    if (cd) {
        ART_FillCircle(img, 8, 8, 6, Grey(4));
        ART_FillCircle(img, 8, 8, 1, BLACK);
    } else {
        ART_FillRect(img, 4, 1, 8, 5, Grey(6));
        ART_FillRect(img, 3, 9, 10, 6, WHITE);
    }
    return img;
}

// The intermission's background animation spots: a blinking beacon of three frames.
ArtImage Beacon(int episode, int anim, int frame)
{
    // The disc grows with the frame, with radius 4, 5 and then 6. The number on it is the last
    // digit of anim, since the episode's multiple of ten drops out.
    ArtImage img = ART_NewImage(16, 16);
    int16_t c = frame == 0 ? Yellow(0) : frame == 1 ? Orange(8) : Red(6);
    ART_FillCircle(img, 8, 8, 4 + frame, c);
    ART_Text(img, 5, 5, std::to_string((episode * 10 + anim) % 10), BLACK);
    return img;
}

} // namespace

// ---- Pictures ----

void ART_AddPictures(WadWriter &wad, const IwadOptions &opt)
{
    // Shared by the menu pictures below, so that they all change colour together.
    const int16_t menu = Red(2), shadow = BLACK;

    // Pages.
    AddPicture(wad, "TITLEPIC", TitlePage(opt));
    AddPicture(wad, "CREDIT", Page(Blue(6), Blue(15), "CREDIT",
                                   {"QEL - THE PROJECT'S OWN IWAD", "", "EVERY PICTURE, WALL, SOUND, TUNE",
                                    "AND LEVEL IN THIS FILE IS MADE", "BY QEL-IWADGEN FROM ITS OWN SOURCE.",
                                    "", "IT STANDS IN FOR THE GAME DATA", "UNTIL YOU PLAY YOUR OWN IWAD."}));
    // HELP and HELP1 show the same keys and differ only in the title drawn on them.
    std::vector<std::string> keys = {"ARROWS  MOVE AND TURN", "CTRL  FIRE", "SPACE  OPEN, USE", "SHIFT  RUN",
                                     "ALT  STRAFE", "1-7  WEAPONS", "TAB  AUTOMAP", "ESC  MENU", "F1  THIS PAGE"};
    AddPicture(wad, "HELP", Page(Green(8), Green(15), "HELP", keys));
    AddPicture(wad, "HELP1", Page(Green(8), Green(15), "HELP1", keys));
    AddPicture(wad, "HELP2", Page(Brown(6), Brown(15), "HELP2", {"ORDER INFO IS NOT NEEDED:", "THIS GAME DATA IS FREE."}));
    AddPicture(wad, "INTERPIC", InterPage());
    AddPicture(wad, "BOSSBACK", Page(Red(10), Red(23), "BOSSBACK", {}));
    AddPicture(wad, "VICTORY2", Page(Blue(4), Blue(15), "VICTORY2", {"THE EPISODE IS OVER."}));
    AddPicture(wad, "ENDPIC", Page(Red(8), Red(23), "ENDPIC", {"THE END OF THE LAST EPISODE."}));
    for (int e = 0; e < 3; e++)
        AddPicture(wad, "WIMAP" + std::to_string(e), EpisodeMap(e));
    // The end scroller's two halves and the "THE END" pictures that build up over them.
    for (int half = 1; half <= 2; half++) {
        ArtImage img = ART_NewImage(320, 200);
        if (half == 1)
            ART_Gradient(img, Blue(2), Blue(15));
        else
            ART_Gradient(img, Orange(6), Orange(15));
        // The lines lean right on the first half and left on the second. Their upper ends go past
        // the picture's sides, to x = 304 + 60 = 364 or 0 - 60 = -60, so the drawing has to cut
        // off what lies outside.
        for (int x = 0; x < 320; x += 16)
            ART_Line(img, x, 199, x + 60 * (half == 1 ? 1 : -1), 120, Grey(12));
        ART_TextCentred(img, 160, 20, half == 1 ? "PFUB1" : "PFUB2", WHITE, 4, BLACK);
        AddPicture(wad, half == 1 ? "PFUB1" : "PFUB2", img);
    }
    for (int stage = 0; stage <= 6; stage++) {
        ArtImage img = ART_NewImage(104, 40);
        // Each stage shows one more character: stage 0 gives "T", stage 2 "THE" and stage 6 the
        // full text. Stage 3 adds only the space. Size and text position are the same at every
        // stage, so each picture fits exactly over the one before.
        std::string text = std::string("THE END").substr(0, (size_t)std::max(1, stage + 1));
        ART_Text(img, 2, 6, text, Red(2), 2, BLACK);
        ART_Text(img, 2, 30, "END" + std::to_string(stage), WHITE);
        AddPicture(wad, "END" + std::to_string(stage), img);
    }

    // Menus.
    ArtImage title = Label("QEL", menu, 6, shadow, 8, 4);
    AddPicture(wad, "M_VORN", title);
    struct { const char *name, *text; } items[] = {
        {"M_NGAME", "NEW GAME"}, {"M_OPTION", "OPTIONS"}, {"M_LOADG", "LOAD GAME"}, {"M_SAVEG", "SAVE GAME"},
        {"M_RDTHIS", "READ THIS!"}, {"M_QUITG", "QUIT GAME"}, {"M_NEWG", "NEW GAME"}, {"M_SKILL", "CHOOSE SKILL:"},
        {"M_EPISOD", "WHICH EPISODE?"}, {"M_EPI1", "EPISODE ONE"}, {"M_EPI2", "EPISODE TWO"},
        {"M_EPI3", "EPISODE THREE"}, {"M_EPI4", "EPISODE FOUR"}, {"M_JKILL", "GENTLE"}, {"M_ROUGH", "STEADY"},
        {"M_HURT", "HARD"}, {"M_ULTRA", "VERY HARD"}, {"M_NMARE", "NIGHTMARE!"}, {"M_OPTTTL", "OPTIONS"},
        {"M_ENDGAM", "END GAME"}, {"M_MESSG", "MESSAGES:"}, {"M_DETAIL", "DETAIL:"}, {"M_SCRNSZ", "SCREEN SIZE"},
        {"M_MSENS", "MOUSE SPEED"}, {"M_SVOL", "SOUND VOLUME"}, {"M_SFXVOL", "SFX VOLUME"},
        {"M_MUSVOL", "MUSIC VOLUME"}, {"M_GDHIGH", "HIGH"}, {"M_GDLOW", "LOW"}, {"M_MSGON", "ON"},
        {"M_MSGOFF", "OFF"}, {"M_DISP", "DISPLAY"},
    };
    // Label measures each text, so a changed wording changes the width of the picture but not its
    // height of 15 rows.
    for (auto &it : items)
        AddPicture(wad, it.name, Label(it.text, menu, 2, shadow));
    // the pause picture is placed as if 68 pixels wide
    ArtImage pause = Label("PAUSE", menu, 2, shadow);
    // The first label is made only to be measured. Padding by 68 less its width brings the second
    // to exactly 68, with the word in the middle, as long as the word itself is no wider than
    // that.
    AddPicture(wad, "M_PAUSE", Label("PAUSE", menu, 2, shadow, 68 - pause.width, 0));
    AddPicture(wad, "M_SKULL1", Cursor(0));
    AddPicture(wad, "M_SKULL2", Cursor(1));
    const char *thermo[] = {"M_THERML", "M_THERMM", "M_THERMR", "M_THERMO"};
    // The position of a name in the list is the kind handed to the drawing function, so the order
    // must follow Thermo here and SaveSlot below: left, middle, right.
    for (int i = 0; i < 4; i++)
        AddPicture(wad, thermo[i], Thermo(i));
    const char *slots[] = {"M_LSLEFT", "M_LSCNTR", "M_LSRGHT"};
    for (int i = 0; i < 3; i++)
        AddPicture(wad, slots[i], SaveSlot(i));

    // Status bar.
    AddPicture(wad, "STBAR", StatusBar());
    AddPicture(wad, "STARMS", ArmsPanel());
    for (int d = 0; d < 10; d++) {
        // Three sets of digits come out of this loop: large red ones, small yellow ones and small
        // grey ones. The small sets share one cell size, so one can replace the other in place.
        AddPicture(wad, "STTNUM" + std::to_string(d), BigDigit((char)('0' + d), Red(2)));
        AddPicture(wad, "STYSNUM" + std::to_string(d), SmallDigit(d, Yellow(0)));
        AddPicture(wad, "STGNUM" + std::to_string(d), SmallDigit(d, Grey(12)));
    }
    AddPicture(wad, "STTMINUS", BigDigit('-', Red(2)));
    AddPicture(wad, "STTPRCNT", BigDigit('%', Red(2)));
    for (int k = 0; k < 6; k++)
        AddPicture(wad, "STKEYS" + std::to_string(k), KeyIcon(k));
    // One colour for each player, used for the plain and framed face backgrounds here and again
    // for the intermission's player pictures, where players count from 1.
    const int16_t player_colours[4] = {Green(6), Grey(16), Brown(6), Red(12)};
    for (int p = 0; p < 4; p++) {
        ArtImage bg = ART_NewImage(24, 30, player_colours[p]);
        AddPicture(wad, "STFB" + std::to_string(p), bg);
        ArtImage pb = ART_NewImage(24, 30, player_colours[p]);
        ART_FrameRect(pb, 0, 0, 24, 30, WHITE);
        AddPicture(wad, "STPB" + std::to_string(p), pb);
    }
    // Each of the five pain levels gets eight faces, three straight ones and five expressions.
    // With the god and dead faces that makes 42. The digits in a name are the pain level, then the
    // variant or a fixed 0 where the name has a second digit.
    for (int p = 0; p < 5; p++) {
        for (int v = 0; v < 3; v++)
            AddPicture(wad, "STFST" + std::to_string(p) + std::to_string(v), Face(p, FACE_STRAIGHT, v));
        AddPicture(wad, "STFTR" + std::to_string(p) + "0", Face(p, FACE_RIGHT, 1));
        AddPicture(wad, "STFTL" + std::to_string(p) + "0", Face(p, FACE_LEFT, 1));
        AddPicture(wad, "STFOUCH" + std::to_string(p), Face(p, FACE_OUCH, 1));
        AddPicture(wad, "STFEVL" + std::to_string(p), Face(p, FACE_EVIL, 1));
        AddPicture(wad, "STFKILL" + std::to_string(p), Face(p, FACE_KILL, 1));
    }
    AddPicture(wad, "STFGOD0", Face(0, FACE_GOD, 1));
    // The dead face uses the highest pain level, for its dark skin and twelve marks.
    AddPicture(wad, "STFDEAD0", Face(4, FACE_DEAD, 1));

    // Intermission.
    for (int d = 0; d < 10; d++)
        AddPicture(wad, "WINUM" + std::to_string(d), WiDigit((char)('0' + d)));
    AddPicture(wad, "WIMINUS", WiDigit('-'));
    AddPicture(wad, "WIPCNT", WiDigit('%'));
    AddPicture(wad, "WICOLON", WiDigit(':'));
    struct { const char *name, *text; } labels[] = {
        {"WIF", "FINISHED"}, {"WIENTER", "ENTERING"}, {"WIOSTK", "KILLS"}, {"WIOSTS", "SCRT"},
        {"WISCRT2", "SECRET"}, {"WIOSTI", "ITEMS"}, {"WIOBJ", "ITEMS"}, {"WIFRGS", "FRAGS"}, {"WITIME", "TIME"},
        {"WIPAR", "PAR"},
        {"WISUCKS", "AGES"}, {"WIKILRS", "KILLERS"}, {"WIVCTMS", "VICTIMS"}, {"WIMSTT", "TOTAL"},
    };
    for (auto &l : labels)
        AddPicture(wad, l.name, WiLabel(l.text));
    // Two pictures of the same arrow in different colours, for blinking. The head widens from 2
    // columns at row 0 to 13 at row 11, and the shaft fills the twelve rows below it.
    for (int i = 0; i < 2; i++) {
        ArtImage img = ART_NewImage(24, 24);
        for (int y = 0; y < 12; y++)
            ART_FillRect(img, 12 - y / 2 - 1, y, y + 2, 1, i ? Red(2) : Yellow(0));
        ART_FillRect(img, 9, 12, 6, 12, i ? Red(2) : Yellow(0));
        // These offsets put the drawing point at the middle of the shaft's foot, just below the
        // last row, so the arrow stands above the level spot it marks.
        img.left = 12;
        img.top = 24;
        AddPicture(wad, "WIURH" + std::to_string(i), img);
    }
    {
        ArtImage img = ART_NewImage(16, 16);
        ART_FillCircle(img, 8, 8, 6, Red(6));
        ART_Line(img, 1, 1, 15, 15, Red(12));
        ART_Line(img, 15, 1, 1, 15, Red(12));
        // Half the size each way, so that the mark is centred on its level spot.
        img.left = 8;
        img.top = 8;
        AddPicture(wad, "WISPLAT", img);
    }
    // The picture numbers start at 1 but the colour table at 0, hence p - 1.
    for (int p = 1; p <= 4; p++)
        AddPicture(wad, "WIBP" + std::to_string(p), ART_NewImage(24, 30, player_colours[p - 1]));
    for (int m = 0; m < 32; m++) {
        char name[16];
        // Two digits with a leading zero, counted from 0: CWILV00 shows LEVEL 1 and CWILV31 shows
        // LEVEL 32.
        std::snprintf(name, sizeof name, "CWILV%2.2d", m);
        AddPicture(wad, name, LevelTitle("LEVEL " + std::to_string(m + 1)));
    }
    // Both digits in the name count from 0 and the text from 1, so WILV00 reads E1M1 and WILV38
    // reads E4M9.
    for (int e = 0; e < 4; e++)
        for (int m = 0; m < 9; m++)
            AddPicture(wad, "WILV" + std::to_string(e) + std::to_string(m),
                       LevelTitle("E" + std::to_string(e + 1) + "M" + std::to_string(m + 1)));
    // Background animations of the first game's episode maps (episode 1 entry 8 uses entry 4's).
    const int counts[3] = {10, 9, 6};
    for (int e = 0; e < 3; e++)
        for (int a = 0; a < counts[e]; a++) {
            // No lump is written for this entry because entry 4's pictures stand in for it.
            if (e == 1 && a == 8)
                continue;
            // The first seven entries of the middle episode are still pictures with one frame. Its
            // entry 7 and the entries of the other two episodes have three.
            int frames = (e == 1 && a < 7) ? 1 : 3;
            for (int f = 0; f < frames; f++) {
                char name[32];
                // One digit for the episode and two each for entry and frame make exactly 8
                // characters, the most a lump name can hold: WIA00902 is episode 0, entry 9, frame
                // 2.
                std::snprintf(name, sizeof name, "WIA%d%.2d%.2d", e, a, f);
                AddPicture(wad, name, Beacon(e, a, f));
            }
        }

    // Fonts: the small font in consecutive order, automap mark digits.
    for (int c = 33; c <= 95; c++) {
        char name[16];
        std::snprintf(name, sizeof name, "STCFN%03d", c);
        AddPicture(wad, name, ART_GlyphImage((char)c, Red(1), -1));
    }
    for (int d = 0; d < 10; d++)
        AddPicture(wad, "AMMNUM" + std::to_string(d), SmallDigit(d, Grey(4)));

    // View border, disk icons.
    const char *border[] = {"brdr_t", "brdr_b", "brdr_l", "brdr_r", "brdr_tl", "brdr_tr", "brdr_bl", "brdr_br"};
    // The index is also the kind that BorderPiece expects, so the order must stay top, bottom,
    // left, right, then corners. The names are turned to upper case on the way, with a cast that
    // toupper needs for characters above 127.
    for (int i = 0; i < 8; i++) {
        std::string n = border[i];
        for (char &ch : n)
            ch = (char)toupper((unsigned char)ch);
        AddPicture(wad, n, BorderPiece(i));
    }
    AddPicture(wad, "STDISK", DiskIcon(false));
    AddPicture(wad, "STCDROM", DiskIcon(true));
}

// ---- Textures ----

namespace {

// Each style is a drawing recipe in WallImage. The styles say nothing about how a wall behaves in
// a level.
enum WallStyle { W_BRICK, W_PANEL, W_STONE, W_METAL, W_WOOD, W_TECH, W_MARBLE, W_LIGHT, W_DOOR, W_TRACK,
                 W_SUPPORT, W_STEP, W_SWITCH_OFF, W_SWITCH_ON, W_FLOW, W_SKY, W_PLAIN, W_FENCE, W_KEYDOOR };

// The name does three jobs: it is the lump and texture name, the text drawn on the wall and the
// seed of its noise. Renaming a texture therefore also changes the look of the styles that use
// noise.
struct TextureDef {
    std::string name;
    int width, height;
    WallStyle style;
    RampDef ramp;
    // It shifts the bands of W_FLOW and the skyline of W_SKY; the other styles ignore it.
    int phase;            // frame of an animation
};

// Draws one wall in layers: the style's pattern over the whole area, then the lever for switches,
// then the name. The image starts out transparent, and W_FENCE is the style that leaves part of it
// so.
ArtImage WallImage(const TextureDef &t)
{
    ArtImage img = ART_NewImage(t.width, t.height);
    // Seeding from the name keeps a texture's noise independent of its place in the list, so
    // adding or moving other textures does not alter it.
    ArtRng rng(ART_Hash(t.name));
    RampDef r = t.ramp;
    auto at = [&](int x, int y, int16_t c) { ART_Put(img, x, y, c); };
    switch (t.style) {
    case W_BRICK:
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++) {
                // Bricks are 32 x 16, and odd rows are shifted by half a brick. Upright mortar
                // falls on x = 31 in row 0 but on x = 15 in row 1, where (15 + 16) % 32 is 31.
                int row = y / 16, off = (row & 1) * 16;
                bool mortar = y % 16 == 15 || (x + off) % 32 == 31;
                // Bricks take one of three tones by position, steps 4 to 6, and about one pixel in
                // five is a step darker as grain.
                at(x, y, mortar ? Shade(r, 14, 16) : Shade(r, 4 + ((x + off) / 32 + row) % 3 + (rng.Range(5) == 0), 16));
            }
        break;
    // Both switch styles share the panel as their body and get plate and lever after the switch
    // statement. The panel uses no noise, so the off and on pictures match around the lever
    // although their names give different seeds.
    case W_PANEL:
    case W_SWITCH_OFF:
    case W_SWITCH_ON:
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++) {
                int px = x % 32, py = y % 64;
                // Light top and left edges with dark bottom and right ones make each 32 x 64 panel
                // look raised. Where the two meet in a corner the light edge wins. The four bright
                // pixels are rivets, placed 3 pixels in from the edges.
                bool edge = px == 0 || py == 0;
                bool shade = px == 31 || py == 63;
                at(x, y, edge ? Shade(r, 2, 16) : shade ? Shade(r, 13, 16) : Shade(r, 7, 16));
                if ((px == 3 || px == 28) && (py == 3 || py == 60))
                    at(x, y, Shade(r, 1, 16));
            }
        break;
    case W_STONE:
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                at(x, y, Shade(r, 5 + rng.Range(4) + ((x / 8 + y / 8) % 2), 16));
        // The cracks are short dark lines, one for every 4 pixels of width, so 16 on a wall 64
        // wide. Each goes up to 4 pixels sideways and up to 8 down, and may run past the edge of
        // the picture.
        for (int i = 0; i < t.width / 4; i++) {
            int x = rng.Range(t.width), y = rng.Range(t.height);
            ART_Line(img, x, y, x + rng.Range(9) - 4, y + rng.Range(9), Shade(r, 14, 16));
        }
        break;
    case W_METAL:
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                at(x, y, Shade(r, (x % 16 < 2) ? 12 : 4 + (x % 16) / 4, 16));
        break;
    case W_WOOD:
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                at(x, y, Shade(r, (x % 16 == 0) ? 7 : ((y + x * 3) % 23 < 2 ? 5 : 2), 8));
        break;
    case W_TECH:
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                at(x, y, Shade(r, 10 + ((x ^ y) & 3), 16));
        // On a 64 x 128 wall this gives five rows, at 8, 32, 56, 80 and 104, of four light boxes
        // each, at columns 4, 20, 36 and 52. Each box carries a green and a red lamp.
        for (int y = 8; y < t.height - 8; y += 24)
            for (int x = 4; x < t.width - 4; x += 16) {
                ART_FillRect(img, x, y, 10, 6, Shade(r, 2, 16));
                ART_Put(img, x + 2, y + 2, Green(0));
                ART_Put(img, x + 6, y + 2, Red(0));
            }
        break;
    case W_MARBLE:
        // The veins are where the sum modulo 17 falls below 3, and they are 6 steps darker. The x
        // * y term bends them so that they do not run as straight lines, and (x + y) % 2 adds a
        // fine grain.
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                at(x, y, Shade(r, 3 + ((x * 5 + y * 3 + (x * y) / 37) % 17 < 3 ? 6 : 0) + (x + y) % 2, 16));
        break;
    case W_LIGHT:
        // The background is a fixed grey, so the ramp given for a light wall makes no difference.
        ART_FillRect(img, 0, 0, t.width, t.height, Grey(20));
        for (int x = 4; x < t.width; x += 16)
            ART_FillRect(img, x, 4, 8, t.height - 8, WHITE);
        break;
    case W_DOOR:
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                at(x, y, Shade(r, (x % 16 == 0 || y % 32 == 0) ? 12 : 5, 16));
        // The yellow strip marks the middle, where the two leaves would meet, and the grey bar
        // across it is drawn afterwards so that it lies on top.
        ART_FillRect(img, t.width / 2 - 2, 0, 4, t.height, Yellow(2));
        ART_FillRect(img, 4, t.height / 2 - 4, t.width - 8, 8, Grey(4));
        break;
    case W_KEYDOOR:
        // a grey door framed in its key's colour, with a card of that colour in the middle
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++) {
                const bool frame = x < 6 || x >= t.width - 6 || y < 6 || y >= t.height - 6;
                at(x, y, frame ? Shade(r, 3, 16) : Shade(kGreys, (x % 16 == 0 || y % 32 == 0) ? 24 : 14, 32));
            }
        // The plate is 3 pixels larger than the card on each side. On a 64 x 128 door the plate
        // starts at (20, 48) and the card at (23, 51).
        ART_FillRect(img, t.width / 2 - 12, t.height / 2 - 16, 24, 32, Grey(4));
        ART_FillRect(img, t.width / 2 - 9, t.height / 2 - 13, 18, 26, Shade(r, 1, 16));
        break;
    case W_TRACK:
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                at(x, y, ((y / 8 + x / 4) % 2) ? Yellow(1) : Grey(28));
        break;
    case W_SUPPORT:
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                at(x, y, (x % 32 < 4 || (y + x) % 32 < 3) ? Shade(r, 2, 16) : Shade(r, 10, 16));
        break;
    case W_STEP:
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                at(x, y, y < 3 ? Yellow(1) : Shade(r, 6 + (y % 8 == 0), 16));
        break;
    case W_FLOW:
        // Each phase moves the bands up by 8 rows. The pattern repeats every 30 rows, five tones
        // of 6 rows, so a cycle of four frames moves 0, 8, 16 and 24 rows, and the step back to
        // the first looks like 6 more.
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                at(x, y, Shade(r, 3 + ((x / 4 + (y + t.phase * 8) / 6) % 5), 8));
        break;
    case W_SKY:
        // The row is scaled to the ramp's length, so the sky runs from light to dark over the full
        // height. With 8 entries and 128 rows, the scaled step changes every 16 rows.
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                at(x, y, Shade(r, y * r.count / t.height, r.count));
        for (int x = 0; x < t.width; x++) {
            // The skyline lies 24 rows above the bottom, raised by 0 to 14 rows of jagged steps
            // and by 6 more in every other block of 32 columns. On a sky 128 high its top is
            // therefore between rows 84 and 104. The phase moves the jagged part, so each sky has
            // its own outline.
            int h = t.height - 24 - (int)((x * 37 / 11 + t.phase * 13) % 29) / 2 - ((x / 32) % 2) * 6;
            for (int y = h; y < t.height; y++)
                at(x, y, Grey(24 + (y - h) / 8));
        }
        break;
    case W_PLAIN:
        ART_FillRect(img, 0, 0, t.width, t.height, Shade(r, 6, 16));
        break;
    // Pixels outside the bars and rails are never set and stay at -1, which leaves them out of the
    // picture's posts. Bars are 3 wide every 16 columns and rails 3 high every 32 rows, each with
    // a lighter middle line so that they look round.
    case W_FENCE:
        // bars and rails with holes between them: the see-through middle of windows and fences
        for (int y = 0; y < t.height; y++)
            for (int x = 0; x < t.width; x++)
                if (x % 16 < 3 || y % 32 < 3)
                    at(x, y, Shade(r, (x % 16 == 1 || y % 32 == 1) ? 3 : 8, 16));
        break;
    }
    if (t.style == W_SWITCH_OFF || t.style == W_SWITCH_ON) {
        // the plate and lever: red and down when off, green and up when on
        bool on = t.style == W_SWITCH_ON;
        // Both states put the plate in the same place, centred and covering rows 56 to 87, so that
        // only the lever seems to move. Its knob is at row 58 when on and row 82 when off.
        int px = t.width / 2 - 12, py = 56;
        ART_FillRect(img, px, py, 24, 32, Grey(26));
        ART_FrameRect(img, px, py, 24, 32, Grey(4));
        ART_FillRect(img, px + 10, on ? py + 4 : py + 16, 4, 12, on ? Green(2) : Red(2));
        ART_FillRect(img, px + 6, on ? py + 2 : py + 26, 12, 4, on ? Green(4) : Red(4));
    }
    // the texture's name, so that a screenshot tells which wall it is
    int16_t ink = t.style == W_LIGHT ? BLACK : WHITE;
    // Door tracks and fences carry no name, and it is also left out below 16 rows. At the 16 rows
    // of STEP1 the text starts at row 4 and still fits with its 7 rows.
    if (t.style != W_TRACK && t.style != W_FENCE && t.height >= 16)
        ART_Text(img, 3, std::min(4, t.height - 8), t.name, ink, 1, BLACK);
    return img;
}

// The order of this list becomes the patch and texture numbering. The level walls must stay before
// the switches, as ART_AddTextures cuts the directory at the first switch name.
std::vector<TextureDef> TextureList()
{
    std::vector<TextureDef> v;
    auto add = [&](const std::string &n, int w, int h, WallStyle s, RampDef r, int phase = 0) {
        v.push_back({n, w, h, s, r, phase});
    };
    add("QELNONE", 64, 128, W_PLAIN, kReds);   // texture 0 stands for "no texture"
    // Walls of the levels.
    add("WALL1", 64, 128, W_BRICK, kEarth);
    add("WALL2", 64, 128, W_PANEL, kGreys);
    add("WALL3", 64, 128, W_STONE, kGreys);
    add("WALL4", 64, 128, W_METAL, kBlues);
    add("WALL5", 64, 128, W_BRICK, kReds);
    add("WOOD1", 64, 128, W_WOOD, kWood);
    add("TECH1", 64, 128, W_TECH, kGreys);
    add("MARBLE1", 64, 128, W_MARBLE, kGreens);
    add("LIGHT1", 64, 128, W_LIGHT, kGreys);
    add("SUPPORT1", 64, 128, W_SUPPORT, kBrowns);
    add("STEP1", 64, 16, W_STEP, kBeige);
    add("LIFT1", 64, 128, W_SUPPORT, kOlive);
    add("DOOR1", 64, 128, W_DOOR, kBlues);
    add("DOOR2", 64, 128, W_DOOR, kReds);
    add("DOORTRK1", 16, 128, W_TRACK, kGreys);
    add("EXITDOOR", 64, 128, W_DOOR, kGreens);
    add("SKINWALL", 64, 128, W_MARBLE, kFlesh);
    add("FENCE1", 64, 128, W_FENCE, kGreys);
    // Switches (the switch table names every one).
    const char *switches[] = {"BRCOM", "BRN1", "BRN2", "BRNGN", "BROWN", "COMM", "COMP", "DIRT", "EXIT", "GRAY",
                              "GRAY1", "METAL", "PIPE", "SLAD", "STARG", "STON1", "STON2", "STONE", "STRTN",
                              "BLUE", "CMT", "GARG", "GSTON", "HOT", "LION", "SATYR", "SKIN", "VINE", "WOOD",
                              "PANEL", "ROCK", "MET2", "WDMET", "BRIK", "MOD1", "ZIM", "STON6", "TEK", "MARB",
                              "SKULL"};
    const RampDef ramps[] = {kEarth, kGreys, kBrowns, kBeige, kReds, kBlues, kGreens, kOlive};
    for (size_t i = 0; i < sizeof switches / sizeof *switches; i++) {
        // The hash gives each switch a colour that is stable but looks arbitrary. The divisor 8 is
        // the length of ramps and must change with it. Both states get the same ramp, so pressing
        // a switch does not recolour the wall.
        RampDef r = ramps[ART_Hash(switches[i]) % 8];
        // The prefix takes 3 of the 8 characters a texture name can have, so the names above may
        // have 5 at most. The off and on pictures are added as a pair.
        add(std::string("SW1") + switches[i], 64, 128, W_SWITCH_OFF, r);
        add(std::string("SW2") + switches[i], 64, 128, W_SWITCH_ON, r);
    }
    // Animated walls, each cycle in its order.
    struct { const char *names[4]; int count; RampDef ramp; } anims[] = {
        {{"BLODGR1", "BLODGR2", "BLODGR3", "BLODGR4"}, 4, kReds},
        {{"SLADRIP1", "SLADRIP2", "SLADRIP3"}, 3, kGreens},
        {{"BLODRIP1", "BLODRIP2", "BLODRIP3", "BLODRIP4"}, 4, kReds},
        {{"FIREWALA", "FIREWALB", "FIREWALL"}, 3, kOranges},
        {{"GSTFONT1", "GSTFONT2", "GSTFONT3"}, 3, kGreys},
        {{"FIRELAV3", "FIRELAVA"}, 2, kOranges},
        {{"FIREMAG1", "FIREMAG2", "FIREMAG3"}, 3, kOranges},
        {{"FIREBLU1", "FIREBLU2"}, 2, kBlues},
        {{"ROCKRED1", "ROCKRED2", "ROCKRED3"}, 3, kReds},
        {{"BFALL1", "BFALL2", "BFALL3", "BFALL4"}, 4, kReds},
        {{"SFALL1", "SFALL2", "SFALL3", "SFALL4"}, 4, kGreens},
        {{"WFALL1", "WFALL2", "WFALL3", "WFALL4"}, 4, kBlues},
        {{"DBRAIN1", "DBRAIN2", "DBRAIN3", "DBRAIN4"}, 4, kFlesh},
    };
    // Only count names are valid in a row; the unused ones are null and must not reach add. The
    // position in the cycle is passed as the phase, which is what makes the frames differ.
    for (auto &a : anims)
        for (int i = 0; i < a.count; i++)
            add(a.names[i], 64, 128, W_FLOW, a.ramp, i);
    // Skies: night, dusk, fire, dawn.
    add("SKY1", 256, 128, W_SKY, RampDef{240, 8}, 0);
    // The last argument is not an animation frame here. It gives each sky another skyline: 1 moves
    // the jagged outline's pattern by 13, 2 by 26.
    add("SKY2", 256, 128, W_SKY, kBrowns, 1);
    add("SKY3", 256, 128, W_SKY, kOranges, 2);
    add("SKY4", 256, 128, W_SKY, kBlues, 3);
    return v;
}

// Textures made of several patches: (texture, width, height, [patch, x, y]...).
struct CompositeDef {
    // Parts are listed from back to front, since a later patch covers an earlier one. Unused
    // places are filled with null names, and count keeps the encoder away from them.
    const char *name;
    int width, height;
    struct { const char *patch; int x, y; } parts[3];
    int count;
};

// The parts may only name textures from the plain list, which have a patch of the same name. In
// BRICKLIT two bricks walls stand side by side and the light lies over their seam; placed at row
// 32 with 128 rows, its last 32 are cut off by the texture's height.
constexpr CompositeDef kComposites[] = {
    {"BRICKLIT", 128, 128, {{"WALL1", 0, 0}, {"WALL1", 64, 0}, {"LIGHT1", 32, 32}}, 3},
    {"BIGDOOR", 128, 128, {{"DOOR1", 0, 0}, {"DOOR2", 64, 0}, {nullptr, 0, 0}}, 2},
};

// Textures added since, after all the others (patches, PNAMES and the texture directory), so
// that no earlier texture or patch changes its number: the doors of each key.
std::vector<TextureDef> AddedTextureList()
{
    return {{"DOORBLU", 64, 128, W_KEYDOOR, kBlues, 0},
            {"DOORRED", 64, 128, W_KEYDOOR, kReds, 0},
            {"DOORYEL", 64, 128, W_KEYDOOR, kYellows, 0}};
}

} // namespace

// Gives the names in the order ART_AddTextures puts them in the directory: plain textures,
// composites, then the added ones. If the order changes there, it has to change here too.
std::vector<std::string> ART_TextureNames(const IwadOptions &)
{
    std::vector<std::string> names;
    for (const TextureDef &t : TextureList())
        names.push_back(t.name);
    for (const CompositeDef &c : kComposites)
        names.push_back(c.name);
    for (const TextureDef &t : AddedTextureList())
        names.push_back(t.name);
    return names;
}

// Works in three steps that depend on each other: it writes the patches and notes their numbers,
// stores the patch names as PNAMES, then describes every texture by patch number. Composites have
// no patch of their own and only reuse others.
void ART_AddTextures(WadWriter &wad, const IwadOptions &)
{
    std::vector<TextureDef> list = TextureList();
    const std::vector<TextureDef> added = AddedTextureList();
    list.insert(list.end(), added.begin(), added.end());
    // Patches: one per plain texture, under the texture's own name.
    WADW_AddMarker(wad, "P_START");
    // Maps a patch name to its place in PNAMES, which is how the texture directory refers to
    // patches.
    std::map<std::string, int> patch_index;
    std::vector<std::string> pnames;
    std::map<std::string, ArtImage> images;
    for (const TextureDef &t : list) {
        ArtImage img = WallImage(t);
        AddPicture(wad, t.name, img);
        // The size before the push is the index the name is about to get, so this line must stay
        // ahead of push_back.
        patch_index[t.name] = (int)pnames.size();
        pnames.push_back(t.name);
        images[t.name] = img;
    }
    WADW_AddMarker(wad, "P_END");

    Bytes pn;
    // PNAMES is a 32-bit count followed by the names, each in a field of fixed width, so a patch's
    // number alone finds its entry.
    WADW_Put32(pn, (int32_t)pnames.size());
    for (const std::string &n : pnames)
        WADW_PutName(pn, n);
    WADW_AddLump(wad, "PNAMES", pn);

    struct Placed { int patch, x, y; };
    struct Tex { std::string name; int w, h; std::vector<Placed> parts; };
    std::vector<Tex> textures;
    // Stops short of the added textures at the end of the list. They follow after the composites,
    // so their texture numbers come last although their patches are already written.
    for (size_t i = 0; i < list.size() - added.size(); i++)
        textures.push_back({list[i].name, list[i].width, list[i].height, {{patch_index[list[i].name], 0, 0}}});
    for (const CompositeDef &c : kComposites) {
        Tex tx{c.name, c.width, c.height, {}};
        // The lookup would quietly add an unknown name with index 0, which is the patch of
        // QELNONE, so every part must name a patch written above.
        for (int i = 0; i < c.count; i++)
            tx.parts.push_back({patch_index[c.parts[i].patch], c.parts[i].x, c.parts[i].y});
        textures.push_back(tx);
    }
    for (const TextureDef &t : added)
        textures.push_back({t.name, t.width, t.height, {{patch_index[t.name], 0, 0}}});
    // The level walls go in TEXTURE1, the rest in TEXTURE2, as two directories.
    auto encode = [](const std::vector<Tex> &set) {
        Bytes out;
        WADW_Put32(out, (int32_t)set.size());
        // Offsets count from the start of the lump, and the first texture comes right after the
        // count and the offset table. Two textures of one patch each start at 4 + 4 * 2 = 12 and
        // 12 + 32 = 44.
        int32_t offset = 4 + 4 * (int32_t)set.size();
        for (const Tex &t : set) {
            WADW_Put32(out, offset);
            // 22 is the size of a texture's fixed part, 8 + 4 + 2 + 2 + 4 + 2 bytes, and 10 that
            // of a patch entry, five 16-bit values. They must agree with what the second loop
            // writes, or the later offsets point into the wrong place.
            offset += 22 + 10 * (int32_t)t.parts.size();
        }
        for (const Tex &t : set) {
            WADW_PutName(out, t.name);
            // This field and the one after the size are written as zero, but they have to be there
            // to keep the layout of the directory.
            WADW_Put32(out, 0);
            WADW_Put16(out, t.w);
            WADW_Put16(out, t.h);
            WADW_Put32(out, 0);
            WADW_Put16(out, (int32_t)t.parts.size());
            for (const Placed &p : t.parts) {
                WADW_Put16(out, p.x);
                WADW_Put16(out, p.y);
                WADW_Put16(out, p.patch);
                WADW_Put16(out, 1);
                WADW_Put16(out, 0);
            }
        }
        return out;
    };
    // The 19 names before SW1BRCOM go to the first directory; the switches, animations, skies,
    // composites and added doors go to the second. Cutting the list in one place keeps the order
    // when the second is read after the first. Without that name, everything would land in the
    // first.
    size_t split = 0;    // QELNONE and the level walls, up to the first switch
    while (split < textures.size() && textures[split].name != "SW1BRCOM")
        split++;
    std::vector<Tex> first(textures.begin(), textures.begin() + (long)split);
    std::vector<Tex> second(textures.begin() + (long)split, textures.end());
    WADW_AddLump(wad, "TEXTURE1", encode(first));
    WADW_AddLump(wad, "TEXTURE2", encode(second));
}

// ---- Flats ----

namespace {

// The drawing recipes of FlatImage, one for each kind of floor or ceiling.
enum FlatStyle { F_TILES, F_GRATE, F_ROCK, F_PANEL, F_LIGHT, F_LIQUID, F_CHECKER, F_SKYFLAT, F_STRIPES };

// As with the walls, the name is lump name, drawn text and noise seed in one. The phase is read by
// F_LIQUID only.
struct FlatDef {
    std::string name;
    FlatStyle style;
    RampDef ramp;
    int phase;
};

// The order here is the order of the lumps between the flat markers, so the frames of an animated
// flat must stay together and in sequence.
std::vector<FlatDef> FlatList()
{
    std::vector<FlatDef> v;
    auto add = [&](const std::string &n, FlatStyle s, RampDef r, int phase = 0) { v.push_back({n, s, r, phase}); };
    // The levels' own.
    add("FLOOR1", F_TILES, kEarth);
    add("FLOOR2", F_GRATE, kGreys);
    add("FLOOR3", F_ROCK, kGreys);
    add("FLOOR4", F_CHECKER, kBeige);
    add("CEIL1", F_PANEL, kGreys);
    add("CEIL2", F_PANEL, kBrowns);
    add("LIGHTF1", F_LIGHT, kGreys);
    add("STEPF1", F_STRIPES, kBeige);
    add("DOORF1", F_STRIPES, kGreys);
    add("LIFTF1", F_STRIPES, kOlive);
    add("GATEF1", F_CHECKER, kReds);
    add("SECRETF1", F_TILES, kBlues);
    add("CRUSHF1", F_STRIPES, kReds);
    add("GRASS1", F_ROCK, kGreens);
    add("EXITF1", F_CHECKER, kGreens);
    // Named by the game code: the sky, the view border, the finale backgrounds.
    add("F_SKY1", F_SKYFLAT, kBlues);
    add("FLOOR7_2", F_TILES, kBrowns);
    add("GRNROCK", F_ROCK, kGreens);
    add("FLOOR4_8", F_TILES, kGreys);
    add("SFLR6_1", F_GRATE, kBlues);
    add("MFLR8_4", F_ROCK, kEarth);
    add("MFLR8_3", F_ROCK, kBrowns);
    add("SLIME16", F_ROCK, kOlive);
    add("RROCK14", F_ROCK, kReds);
    add("RROCK13", F_ROCK, kFlesh);
    add("RROCK17", F_ROCK, kOranges);
    add("RROCK19", F_ROCK, kBeige);
    // Animated flats, each cycle in its order.
    struct { const char *prefix; int first, count; RampDef ramp; bool two_digits; } anims[] = {
        {"NUKAGE", 1, 3, kGreens, false}, {"FWATER", 1, 4, kBlues, false}, {"SWATER", 1, 4, kBlues, false},
        {"LAVA", 1, 4, kOranges, false}, {"BLOOD", 1, 3, kReds, false}, {"RROCK", 5, 4, kReds, true},
        {"SLIME", 1, 4, kGreens, true}, {"SLIME", 5, 4, kOlive, true}, {"SLIME", 9, 4, kBrowns, true},
    };
    // The phase restarts at 0 in every cycle, whatever number the names start with: SLIME05 to
    // SLIME08 use phases 0 to 3, just like SLIME01 to SLIME04.
    for (auto &a : anims)
        for (int i = 0; i < a.count; i++) {
            char name[16];
            // Some names have a number of two digits and others of one: RROCK starting at 5 gives
            // RROCK05 to RROCK08, while NUKAGE gives NUKAGE1 to NUKAGE3.
            std::snprintf(name, sizeof name, a.two_digits ? "%s%02d" : "%s%d", a.prefix, a.first + i);
            add(name, F_LIQUID, a.ramp, i);
        }
    return v;
}

// Every pixel gets a colour, so none is left transparent for ART_EncodeFlat to replace. The fixed
// size of 64 x 64 is what the flat format needs, as it stores no dimensions.
ArtImage FlatImage(const FlatDef &f)
{
    ArtImage img = ART_NewImage(64, 64);
    ArtRng rng(ART_Hash(f.name));
    RampDef r = f.ramp;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int16_t c = 0;
            switch (f.style) {
            // Four tiles of 32 x 32 with dark joints on their left and top edges. The joint for
            // the right and bottom comes from the next copy of the flat on the floor.
            case F_TILES: c = (x % 32 == 0 || y % 32 == 0) ? Shade(r, 12, 16) : Shade(r, 4 + ((x / 32 + y / 32) & 1), 16); break;
            case F_GRATE: c = (x % 8 < 2 || y % 8 < 2) ? Shade(r, 3, 16) : Shade(r, 13, 16); break;
            case F_ROCK: c = Shade(r, 5 + rng.Range(5), 16); break;
            case F_PANEL: c = (x % 64 < 2 || y % 64 < 2) ? Shade(r, 12, 16) : Shade(r, 6, 16); break;
            case F_LIGHT: {
                int dx = x - 32, dy = y - 32;
                // The squared distance saves a root: below 300 means a lamp with a radius of about
                // 17 pixels around the centre.
                c = dx * dx + dy * dy < 300 ? WHITE : Shade(r, 8, 16);
                break;
            }
            // Two sets of bands with different slopes are added, which makes the surface look
            // uneven. Each phase moves them by different amounts, 6 and 4, so the pattern changes
            // shape as it moves. The result is always step 2 to 7 of 8.
            case F_LIQUID: c = Shade(r, 2 + ((x + y / 2 + f.phase * 6) / 5 + (y + f.phase * 4) / 9) % 6, 8); break;
            case F_CHECKER: c = ((x / 16 + y / 16) & 1) ? Shade(r, 3, 16) : Shade(r, 9, 16); break;
            case F_SKYFLAT: c = Shade(r, 4 + (x + y) % 3, 16); break;
            case F_STRIPES: c = ((x + y) / 8) % 2 ? Yellow(1) : Shade(r, 10, 16); break;
            }
            ART_Put(img, x, y, c);
        }
    ART_Text(img, 2, 2, f.name, f.style == F_LIGHT ? BLACK : WHITE, 1, BLACK);
    return img;
}

} // namespace

std::vector<std::string> ART_FlatNames(const IwadOptions &)
{
    std::vector<std::string> names;
    for (const FlatDef &f : FlatList())
        names.push_back(f.name);
    return names;
}

void ART_AddFlats(WadWriter &wad, const IwadOptions &)
{
    WADW_AddMarker(wad, "F_START");
    // Flats are stored raw by ART_EncodeFlat. The markers have to enclose them, because a raw 64 x
    // 64 block has nothing in it that tells it is a flat.
    for (const FlatDef &f : FlatList())
        WADW_AddLump(wad, f.name, ART_EncodeFlat(FlatImage(f)));
    WADW_AddMarker(wad, "F_END");
}

// ---- Sprites ----

const char ART_HANGING_FIGURE[5] = "HFIG";

namespace {

// The kind selects the drawing and also the offsets, so a wrong kind puts a sprite in the wrong
// place as well as giving it the wrong shape.
enum SpriteKind { S_MONSTER, S_WEAPON, S_EFFECT, S_ITEM, S_DECOR };

// The length of frames is the number of frames, and its characters decide how many lumps each one
// needs. "8000" makes 8 + 3 = 11 lumps.
struct SpriteDefRow {
    const char *name;
    SpriteKind kind;
    const char *frames;   // one character a frame from A: '8' for eight rotations, '0' for one picture
    bool first_game;      // also in the first game's data
    int width, height;
    RampDef ramp;
};

// Every sprite name with the frames and rotations the game's own data has for it, so that any
// level made for the game finds the pictures its things show: monsters and players mostly walk,
// attack and feel pain in eight rotations and die in one view.
const SpriteDefRow kSprites[] = {
    {"TROO", S_MONSTER, "888888880000000000000", true, 40, 56, kBrowns},
    {"SHTG", S_WEAPON, "0000", true, 64, 40, kGreys},
    {"PUNG", S_WEAPON, "0000", true, 56, 36, kFlesh},
    {"PISG", S_WEAPON, "00000", true, 40, 40, kGreys},
    {"PISF", S_WEAPON, "0", true, 20, 16, kYellows},
    {"SHTF", S_WEAPON, "00", true, 28, 20, kYellows},
    {"SHT2", S_WEAPON, "0000000000", false, 72, 44, kGreys},
    {"CHGG", S_WEAPON, "00", true, 64, 44, kGreys},
    {"CHGF", S_WEAPON, "00", true, 28, 20, kYellows},
    {"MISG", S_WEAPON, "00", true, 64, 48, kGreens},
    {"MISF", S_WEAPON, "0000", true, 36, 28, kOranges},
    {"SAWG", S_WEAPON, "0000", true, 72, 48, kReds},
    {"PLSG", S_WEAPON, "00", true, 64, 48, kBlues},
    {"PLSF", S_WEAPON, "00", true, 32, 24, kBlues},
    {"BFGG", S_WEAPON, "000", true, 80, 52, kGreens},
    {"BFGF", S_WEAPON, "00", true, 40, 28, kGreens},
    {"BLUD", S_EFFECT, "000", true, 8, 10, kReds},
    {"PUFF", S_EFFECT, "0000", true, 10, 10, kGreys},
    {"BAL1", S_EFFECT, "00000", true, 14, 14, kReds},
    {"BAL2", S_EFFECT, "00000", true, 14, 14, kBlues},
    {"PLSS", S_EFFECT, "00", true, 12, 12, kBlues},
    {"PLSE", S_EFFECT, "00000", true, 20, 20, kBlues},
    {"MISL", S_EFFECT, "8000", true, 20, 20, kOranges},
    {"BFS1", S_EFFECT, "00", true, 32, 32, kGreens},
    {"BFE1", S_EFFECT, "000000", true, 48, 48, kGreens},
    {"BFE2", S_EFFECT, "0000", true, 32, 32, kGreens},
    {"TFOG", S_EFFECT, "0000000000", true, 40, 56, kGreens},
    {"IFOG", S_EFFECT, "00000", true, 24, 28, kBlues},
    {"PLAY", S_MONSTER, "88888880000000000000000", true, 40, 56, kGreens},
    {"POSS", S_MONSTER, "888888800000000000000", true, 40, 56, kBeige},
    {"SPOS", S_MONSTER, "888888800000000000000", true, 40, 56, kGreys},
    {"VILE", S_MONSTER, "88888888888888888000000000888", false, 44, 64, kOranges},
    {"FIRE", S_EFFECT, "00000000", false, 32, 64, kOranges},
    {"FATB", S_EFFECT, "88", false, 20, 20, kOranges},
    {"FBXP", S_EFFECT, "000", false, 32, 32, kOranges},
    {"SKEL", S_MONSTER, "88888888888800000", false, 44, 64, kBeige},
    {"MANF", S_EFFECT, "88", true, 20, 20, kOranges},
    {"FATT", S_MONSTER, "88888888880000000000", false, 64, 64, kBrowns},
    {"CPOS", S_MONSTER, "88888880000000000000", false, 40, 56, kReds},
    {"SARG", S_MONSTER, "88888888000000", true, 56, 56, kFlesh},
    {"HEAD", S_MONSTER, "888888000000", true, 60, 60, kReds},
    {"BAL7", S_EFFECT, "88000", true, 16, 16, kGreens},
    {"BOSS", S_MONSTER, "888888880000000", true, 48, 72, kFlesh},
    {"BOS2", S_MONSTER, "888888880000000", false, 48, 72, kBeige},
    {"SKUL", S_MONSTER, "88888000000", true, 32, 40, kOranges},
    {"SPID", S_MONSTER, "8888888888000000000", true, 120, 96, kGreys},
    {"BSPI", S_MONSTER, "8888888880000000", false, 100, 64, kBrowns},
    {"APLS", S_EFFECT, "00", true, 16, 16, kGreens},
    {"APBX", S_EFFECT, "00000", true, 24, 24, kGreens},
    {"CYBR", S_MONSTER, "8888888000000000", true, 80, 110, kBrowns},
    {"PAIN", S_MONSTER, "8888888000000", false, 64, 64, kBrowns},
    {"SSWV", S_MONSTER, "8888888800000000000000", false, 40, 56, kBlues},
    // the hanging figure: its name is the IWAD's to choose, the program takes it from here
    {ART_HANGING_FIGURE, S_DECOR, "0000000000000", false, 24, 72, kGreens},
    {"BBRN", S_DECOR, "00", false, 80, 96, kFlesh},
    {"BOSF", S_EFFECT, "0000", true, 24, 24, kFlesh},
    {"ARM1", S_ITEM, "00", true, 32, 16, kGreens},
    {"ARM2", S_ITEM, "00", true, 32, 16, kBlues},
    {"BAR1", S_DECOR, "00", true, 24, 32, kGreens},
    {"BEXP", S_EFFECT, "00000", true, 40, 48, kOranges},
    {"FCAN", S_DECOR, "000", true, 24, 40, kOranges},
    {"BON1", S_ITEM, "0000", true, 16, 16, kBlues},
    {"BON2", S_ITEM, "0000", true, 16, 16, kGreens},
    {"BKEY", S_ITEM, "00", true, 16, 16, kBlues},
    {"RKEY", S_ITEM, "00", true, 16, 16, kReds},
    {"YKEY", S_ITEM, "00", true, 16, 16, kYellows},
    {"BSKU", S_ITEM, "00", true, 16, 16, kBlues},
    {"RSKU", S_ITEM, "00", true, 16, 16, kReds},
    {"YSKU", S_ITEM, "00", true, 16, 16, kYellows},
    {"STIM", S_ITEM, "0", true, 16, 16, kReds},
    {"MEDI", S_ITEM, "0", true, 28, 20, kReds},
    {"SOUL", S_ITEM, "0000", true, 24, 24, kBlues},
    {"PINV", S_ITEM, "0000", true, 24, 24, kGreens},
    {"PSTR", S_ITEM, "0", true, 16, 16, kReds},
    {"PINS", S_ITEM, "0000", true, 24, 24, kReds},
    {"MEGA", S_ITEM, "0000", false, 24, 24, kYellows},
    {"SUIT", S_ITEM, "0", true, 24, 48, kGreens},
    {"PMAP", S_ITEM, "0000", true, 28, 24, kGreens},
    {"PVIS", S_ITEM, "00", true, 24, 16, kGreens},
    {"CLIP", S_ITEM, "0", true, 12, 12, kYellows},
    {"AMMO", S_ITEM, "0", true, 28, 16, kYellows},
    {"ROCK", S_ITEM, "0", true, 12, 24, kOranges},
    {"BROK", S_ITEM, "0", true, 32, 20, kOranges},
    {"CELL", S_ITEM, "0", true, 16, 12, kBlues},
    {"CELP", S_ITEM, "0", true, 28, 20, kBlues},
    {"SHEL", S_ITEM, "0", true, 12, 8, kReds},
    {"SBOX", S_ITEM, "0", true, 28, 16, kReds},
    {"BPAK", S_ITEM, "0", true, 24, 28, kBrowns},
    {"BFUG", S_ITEM, "0", true, 60, 36, kGreens},
    {"MGUN", S_ITEM, "0", true, 52, 16, kGreys},
    {"CSAW", S_ITEM, "0", true, 60, 24, kReds},
    {"LAUN", S_ITEM, "0", true, 60, 16, kGreens},
    {"PLAS", S_ITEM, "0", true, 52, 16, kBlues},
    {"SHOT", S_ITEM, "0", true, 60, 12, kGreys},
    {"SGN2", S_ITEM, "0", false, 56, 16, kGreys},
    {"COLU", S_DECOR, "0", true, 24, 48, kBeige},
    {"SMT2", S_DECOR, "0", true, 24, 40, kGreys},
    {"GOR1", S_DECOR, "000", true, 24, 64, kReds},
    {"POL2", S_DECOR, "0", true, 24, 64, kReds},
    {"POL5", S_DECOR, "0", true, 40, 16, kReds},
    {"POL4", S_DECOR, "0", true, 24, 64, kReds},
    {"POL3", S_DECOR, "00", true, 32, 40, kReds},
    {"POL1", S_DECOR, "0", true, 24, 64, kReds},
    {"POL6", S_DECOR, "00", true, 24, 64, kReds},
    {"GOR2", S_DECOR, "0", true, 24, 72, kReds},
    {"GOR3", S_DECOR, "0", true, 24, 56, kReds},
    {"GOR4", S_DECOR, "0", true, 24, 64, kReds},
    {"GOR5", S_DECOR, "0", true, 24, 56, kReds},
    {"SMIT", S_DECOR, "0", true, 32, 48, kBrowns},
    {"COL1", S_DECOR, "0", true, 32, 52, kGreens},
    {"COL2", S_DECOR, "0", true, 32, 40, kGreens},
    {"COL3", S_DECOR, "0", true, 32, 52, kReds},
    {"COL4", S_DECOR, "0", true, 32, 40, kReds},
    {"CAND", S_DECOR, "0", true, 8, 16, kYellows},
    {"CBRA", S_DECOR, "0", true, 24, 60, kYellows},
    {"COL6", S_DECOR, "0", true, 32, 40, kReds},
    {"TRE1", S_DECOR, "0", true, 40, 64, kBrowns},
    {"TRE2", S_DECOR, "0", true, 64, 110, kBrowns},
    {"ELEC", S_DECOR, "0", true, 24, 120, kGreys},
    {"CEYE", S_DECOR, "000", true, 24, 56, kGreens},
    {"FSKU", S_DECOR, "000", true, 24, 56, kOranges},
    {"COL5", S_DECOR, "00", true, 32, 40, kGreens},
    {"TBLU", S_DECOR, "0000", true, 20, 88, kBlues},
    {"TGRN", S_DECOR, "0000", true, 20, 88, kGreens},
    {"TRED", S_DECOR, "0000", true, 20, 88, kReds},
    {"SMBT", S_DECOR, "0000", true, 20, 64, kBlues},
    {"SMGT", S_DECOR, "0000", true, 20, 64, kGreens},
    {"SMRT", S_DECOR, "0000", true, 20, 64, kReds},
    {"HDB1", S_DECOR, "0", false, 24, 64, kReds},
    {"HDB2", S_DECOR, "0", false, 24, 64, kReds},
    {"HDB3", S_DECOR, "0", false, 24, 64, kReds},
    {"HDB4", S_DECOR, "0", false, 24, 64, kReds},
    {"HDB5", S_DECOR, "0", false, 24, 64, kReds},
    {"HDB6", S_DECOR, "0", false, 24, 64, kReds},
    {"POB1", S_DECOR, "0", false, 40, 12, kReds},
    {"POB2", S_DECOR, "0", false, 32, 12, kReds},
    {"BRS1", S_DECOR, "0", false, 24, 12, kReds},
    {"TLMP", S_DECOR, "0000", false, 24, 80, kGreys},
    {"TLP2", S_DECOR, "0000", false, 24, 64, kGreys},
};

// The first frame drawn in one view: where a monster starts to fall.
int FirstOneViewFrame(const SpriteDefRow &s)
{
    // Stops at the first character that is not '8', the closing zero included, so a row with
    // rotations throughout gives its number of frames. Rotated frames that come after the fall are
    // not counted.
    int f = 0;
    while (s.frames[f] == '8')
        f++;
    return f;
}

char FrameChar(int f)
{
    // Past the 26th frame the letters go on in ASCII order, so frame 26 is '[' and frame 27 the
    // backslash.
    return (char)('A' + f);
}

// Rotation is 1 to 8 for a frame with rotations and 0 for one drawn in a single view. It indexes
// the table of eye positions without a check.
ArtImage SpriteImage(const SpriteDefRow &s, int frame, int rotation)
{
    ArtImage img = ART_NewImage(s.width, s.height);
    RampDef r = s.ramp;
    int w = s.width, h = s.height;
    // For monsters a single view means a falling or lying body. Frames with rotations that follow
    // the fall are drawn upright again.
    bool dying = s.kind == S_MONSTER && s.frames[frame] == '0';
    switch (s.kind) {
    case S_MONSTER: {
        if (dying) {
            // falls over frame by frame into a heap
            int fall = std::min(frame - FirstOneViewFrame(s) + 1, 6);
            // The body loses a seventh of its height with each frame, down to a heap of at least 8
            // rows after six. At 56 rows the first falling frame is 48 high and the sixth 8. It is
            // drawn from the bottom up, so it sinks to the ground.
            int bh = std::max(8, h - fall * h / 7);
            ART_FillRect(img, 2, h - bh, w - 4, bh, Shade(r, 6, 16));
            ART_FillRect(img, 4, h - 4, w - 8, 4, Red(10));
        } else {
            // body, head, and the eyes turned by the rotation (1 faces the viewer, 5 away)
            ART_FillRect(img, w / 4, h / 3, w / 2, h * 2 / 3, Shade(r, 5, 16));
            ART_FillCircle(img, w / 2, h / 5, std::max(3, w / 6), Shade(r, 3, 16));
            ART_FillRect(img, w / 4 - 4, h / 3 + 2, 4, h / 3, Shade(r, 8, 16));
            ART_FillRect(img, w * 3 / 4, h / 3 + 2, 4, h / 3, Shade(r, 8, 16));
            static const int look[9] = {0, 0, 1, 2, 2, 0, -2, -2, -1};
            if (rotation != 5) {
                // The eyes move in steps of a twelfth of the width. A sprite 40 wide has steps of
                // 3, so rotation 3 puts them 6 pixels right of the middle and rotation 7 as far to
                // the left. Rotation 5 shows the back and has none.
                int ex = w / 2 + look[rotation] * std::max(1, w / 12);
                ART_Put(img, ex - 2, h / 5, Red(0));
                ART_Put(img, ex + 2, h / 5, Red(0));
            }
        }
        break;
    }
    case S_WEAPON:
        ART_FillRect(img, w / 3, 0, w / 3, h, Shade(r, 5, 16));
        ART_FillRect(img, w / 6, h / 2, w * 2 / 3, h / 2, Shade(r, 8, 16));
        ART_FillRect(img, w / 3, h * 3 / 4, w / 3, h / 4, Flesh(4));
        break;
    case S_EFFECT: {
        // The radius shrinks by a pixel over three frames and then starts again, which gives a
        // flicker: 9, 8, 7 for a 20 x 20 effect. It never falls below 2, so small sprites stay
        // visible.
        int rad = std::max(2, std::min(w, h) / 2 - 1 - frame % 3);
        ART_FillCircle(img, w / 2, h / 2, rad, Shade(r, frame % 4, 8));
        ART_FillCircle(img, w / 2, h / 2, rad / 2, WHITE);
        break;
    }
    case S_ITEM:
        // Every other frame is a step darker, so an item with more than one frame glimmers.
        ART_FillRect(img, 0, 0, w, h, Shade(r, 4 + frame % 2, 16));
        ART_FrameRect(img, 0, 0, w, h, WHITE);
        break;
    case S_DECOR:
        ART_FillRect(img, w / 2 - std::max(2, w / 6), 0, std::max(4, w / 3), h, Shade(r, 6, 16));
        ART_FillRect(img, 0, h - 6, w, 6, Shade(r, 10, 16));
        // The ball on top gets darker with each frame, which is the only thing that moves on a
        // decoration.
        ART_FillCircle(img, w / 2, 6, std::min(5, w / 2), Shade(r, 1 + frame, 16));
        break;
    }
    // the sprite's name, frame letter and rotation
    std::string fr(1, FrameChar(frame));
    // Only upright monsters show the rotation. Other sprites with rotations, such as missiles,
    // look the same from every side and show the letter alone.
    if (s.kind == S_MONSTER && !dying)
        fr += std::to_string(rotation);
    int16_t ink = WHITE;
    // The frame text needs 24 pixels each way and the four letters of the name need 28 in width.
    // Smaller sprites get just the frame letter in their corner.
    if (w >= 24 && h >= 24) {
        ART_TextCentred(img, w / 2, h / 2 - 4, fr, ink, 1, BLACK);
        if (w >= 28)
            ART_TextCentred(img, w / 2, h / 2 + 6, s.name, Yellow(0), 1, BLACK);
    } else {
        ART_Text(img, 1, 1, std::string(1, FrameChar(frame)), ink);
    }
    // offsets: things stand on their bottom edge, weapons sit at the bottom of the view
    if (s.kind == S_WEAPON) {
        // A picture's offsets are subtracted from the drawing point, so these negative ones push
        // it right and down. A 64 x 40 weapon gets -127 and -96: it covers columns 127 to 190, and
        // its last row is 135 whatever its height.
        img.left = w / 2 - 159;
        img.top = h - 136;
    } else if (s.kind == S_EFFECT) {
        // The middle of an effect lies 8 rows above the thing's own position, so it does not sink
        // into the floor.
        img.left = w / 2;
        img.top = h / 2 + 8;
    } else {
        // Centred over the thing's position, with the last 4 rows reaching below it.
        img.left = w / 2;
        img.top = h - 4;
    }
    return img;
}

} // namespace

void ART_AddSprites(WadWriter &wad, const IwadOptions &opt)
{
    WADW_AddMarker(wad, "S_START");
    for (const SpriteDefRow &s : kSprites) {
        if (opt.first_game && !s.first_game)
            continue;
        // The text in frames drives the loop, so the lump names always agree with the table: TROO
        // gives TROOA1 to TROOA8 for its first frame and TROOI0 for the ninth. The digit 0 marks a
        // picture that serves every angle.
        for (int f = 0; s.frames[f] != '\0'; f++) {
            std::string base = std::string(s.name) + FrameChar(f);
            if (s.frames[f] == '8') {
                for (int rot = 1; rot <= 8; rot++)
                    WADW_AddLump(wad, base + std::to_string(rot), ART_EncodePatch(SpriteImage(s, f, rot)));
            } else {
                WADW_AddLump(wad, base + "0", ART_EncodePatch(SpriteImage(s, f, 0)));
            }
        }
    }
    WADW_AddMarker(wad, "S_END");
}

Bytes ART_EndText(const IwadOptions &opt)
{
    // 80 columns by 25 rows with two bytes for each cell, the character and then its colours, make
    // 4000 bytes.
    Bytes out(4000, 0);
    // The low four bits of attr are the text colour, the next three the background and the top bit
    // makes it blink, so 0x9E is colour 14 on background 1, blinking.
    auto put = [&](int row, int col, const std::string &text, uint8_t attr) {
        // Text that is too long is cut at the right edge instead of running into the next row. The
        // row itself is not checked and must be 0 to 24.
        for (size_t i = 0; i < text.size() && col + (int)i < 80; i++) {
            // Cells follow each other row by row, so row 2, column 30 starts at byte (2 * 80 + 30)
            // * 2 = 380.
            size_t at = ((size_t)row * 80 + col + i) * 2;
            out[at] = (uint8_t)text[i];
            out[at + 1] = attr;
        }
    };
    // Filling the whole screen first gives every cell the blue background; the later calls replace
    // only the cells they write.
    for (int row = 0; row < 25; row++)
        put(row, 0, std::string(80, ' '), 0x17);                 // white on blue
    // Character 205 is the double horizontal line of the PC text-mode character set. It forms a
    // bar across the top and bottom rows.
    put(0, 0, std::string(80, (char)205), 0x1E);
    put(24, 0, std::string(80, (char)205), 0x1E);
    put(2, 30, "QEL - THE END TEXT", 0x1F);
    put(5, 10, "This screen is the end-text lump of QEL's own generated IWAD.", 0x17);
    put(7, 10, opt.first_game ? "It was built with the first game's layout." : "It was built with the second game's layout.",
        0x17);
    put(9, 10, "Every picture, wall, sound, tune and level in that file is", 0x17);
    put(10, 10, "made by qel-iwadgen from the project's own source.", 0x17);
    put(13, 10, "To play your own game data, start the program with -iwad.", 0x1A);
    put(20, 28, "Press any key to leave.", 0x9E);           // blinking yellow
    return out;
}
