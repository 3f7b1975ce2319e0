// The airport map's data: airports in a bounding box, airport search, and one airport's page with
// the approved photos taken there.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// Plain pointers and numbers, so that the table below can be a compile-time constant. seedAirports
// turns each row into a SampleAirport, whose id is the row's position counted from one.
struct AirportSeed {
    const char* name;
    const char* iata;
    const char* icao;
    double latitude;
    double longitude;
    const char* city;
    // Also decides the size: a true value makes the airport "large" regardless of its id.
    bool class4f;
};

// Real airports at about their real places; the introductions are written for the sample.
constexpr AirportSeed kNamedAirports[] = {
    {"上海浦东国际机场", "PVG", "ZSPD", 31.1443, 121.8083, "上海", true},
    {"上海虹桥国际机场", "SHA", "ZSSS", 31.1979, 121.3363, "上海", false},
    {"杭州萧山国际机场", "HGH", "ZSHC", 30.2295, 120.4344, "杭州", true},
    {"南京禄口国际机场", "NKG", "ZSNJ", 31.7420, 118.8620, "南京", true},
    {"苏南硕放国际机场", "WUX", "ZSWX", 31.4944, 120.4292, "无锡", false},
    {"宁波栎社国际机场", "NGB", "ZSNB", 29.8267, 121.4619, "宁波", false},
    {"合肥新桥国际机场", "HFE", "ZSOF", 31.9894, 116.9769, "合肥", false},
    {"南通兴东国际机场", "NTG", "ZSNT", 32.0708, 120.9756, "南通", false},
    {"扬州泰州国际机场", "YTY", "ZSYA", 32.5634, 119.7198, "扬州", false},
    {"常州奔牛国际机场", "CZX", "ZSCG", 31.9197, 119.7788, "常州", false},
    {"舟山普陀山机场", "HSN", "ZSZS", 29.9342, 122.3619, "舟山", false},
    {"温州龙湾国际机场", "WNZ", "ZSWZ", 27.9122, 120.8522, "温州", false},
    {"义乌机场", "YIW", "ZSYW", 29.3447, 120.0322, "义乌", false},
    {"盐城南洋国际机场", "YNZ", "ZSYN", 33.4258, 120.2031, "盐城", false},
    {"连云港花果山国际机场", "LYG", "ZSLG", 34.4133, 119.1800, "连云港", false},
    {"徐州观音国际机场", "XUZ", "ZSXZ", 34.0592, 117.5553, "徐州", false},
    {"黄山屯溪国际机场", "TXN", "ZSTX", 29.7333, 118.2561, "黄山", false},
    {"北京首都国际机场", "PEK", "ZBAA", 40.0801, 116.5846, "北京", true},
    {"北京大兴国际机场", "PKX", "ZBAD", 39.5098, 116.4105, "北京", true},
    {"天津滨海国际机场", "TSN", "ZBTJ", 39.1244, 117.3461, "天津", true},
    {"广州白云国际机场", "CAN", "ZGGG", 23.3924, 113.2988, "广州", true},
    {"深圳宝安国际机场", "SZX", "ZGSZ", 22.6393, 113.8107, "深圳", true},
    {"香港国际机场", "HKG", "VHHH", 22.3080, 113.9185, "香港", true},
    {"澳门国际机场", "MFM", "VMMC", 22.1496, 113.5916, "澳门", false},
    {"成都双流国际机场", "CTU", "ZUUU", 30.5785, 103.9471, "成都", true},
    {"成都天府国际机场", "TFU", "ZUTF", 30.3125, 104.4411, "成都", true},
    {"重庆江北国际机场", "CKG", "ZUCK", 29.7192, 106.6417, "重庆", true},
    {"西安咸阳国际机场", "XIY", "ZLXY", 34.4471, 108.7516, "西安", true},
    {"昆明长水国际机场", "KMG", "ZPPP", 25.1019, 102.9292, "昆明", true},
    {"武汉天河国际机场", "WUH", "ZHHH", 30.7838, 114.2081, "武汉", true},
    {"长沙黄花国际机场", "CSX", "ZGHA", 28.1892, 113.2196, "长沙", true},
    {"郑州新郑国际机场", "CGO", "ZHCC", 34.5197, 113.8409, "郑州", true},
    {"厦门高崎国际机场", "XMN", "ZSAM", 24.5440, 118.1277, "厦门", false},
    {"福州长乐国际机场", "FOC", "ZSFZ", 25.9351, 119.6633, "福州", false},
    {"青岛胶东国际机场", "TAO", "ZSQD", 36.3619, 120.0883, "青岛", true},
    {"济南遥墙国际机场", "TNA", "ZSJN", 36.8572, 117.2158, "济南", false},
    {"大连周水子国际机场", "DLC", "ZYTL", 38.9657, 121.5386, "大连", false},
    {"沈阳桃仙国际机场", "SHE", "ZYTX", 41.6398, 123.4833, "沈阳", false},
    {"哈尔滨太平国际机场", "HRB", "ZYHB", 45.6234, 126.2503, "哈尔滨", false},
    {"长春龙嘉国际机场", "CGQ", "ZYCC", 43.9962, 125.6850, "长春", false},
    {"乌鲁木齐地窝堡国际机场", "URC", "ZWWW", 43.9071, 87.4742, "乌鲁木齐", true},
    {"拉萨贡嘎国际机场", "LXA", "ZULS", 29.2978, 90.9119, "拉萨", false},
    {"海口美兰国际机场", "HAK", "ZJHK", 19.9349, 110.4590, "海口", true},
    {"三亚凤凰国际机场", "SYX", "ZJSY", 18.3029, 109.4122, "三亚", false},
    {"南宁吴圩国际机场", "NNG", "ZGNN", 22.6083, 108.1722, "南宁", false},
    {"贵阳龙洞堡国际机场", "KWE", "ZUGY", 26.5385, 106.8008, "贵阳", false},
    {"兰州中川国际机场", "LHW", "ZLLL", 36.5152, 103.6203, "兰州", false},
    {"南昌昌北国际机场", "KHN", "ZSCN", 28.8650, 115.9000, "南昌", false},
    {"太原武宿国际机场", "TYN", "ZBYN", 37.7469, 112.6283, "太原", false},
    {"石家庄正定国际机场", "SJW", "ZBSJ", 38.2807, 114.6970, "石家庄", false},
    {"呼和浩特白塔国际机场", "HET", "ZBHH", 40.8514, 111.8242, "呼和浩特", false},
    {"台湾桃园国际机场", "TPE", "RCTP", 25.0777, 121.2328, "桃园", true},
    {"东京羽田机场", "HND", "RJTT", 35.5494, 139.7798, "东京", true},
    {"东京成田国际机场", "NRT", "RJAA", 35.7647, 140.3864, "东京", true},
    {"大阪关西国际机场", "KIX", "RJBB", 34.4273, 135.2440, "大阪", true},
    {"首尔仁川国际机场", "ICN", "RKSI", 37.4602, 126.4407, "首尔", true},
    {"新加坡樟宜机场", "SIN", "WSSS", 1.3644, 103.9915, "新加坡", true},
    {"曼谷素万那普机场", "BKK", "VTBS", 13.6900, 100.7501, "曼谷", true},
    {"吉隆坡国际机场", "KUL", "WMKK", 2.7456, 101.7099, "吉隆坡", true},
    {"迪拜国际机场", "DXB", "OMDB", 25.2532, 55.3657, "迪拜", true},
    {"伦敦希思罗机场", "LHR", "EGLL", 51.4700, -0.4543, "伦敦", true},
    {"巴黎夏尔·戴高乐机场", "CDG", "LFPG", 49.0097, 2.5479, "巴黎", true},
    {"法兰克福机场", "FRA", "EDDF", 50.0379, 8.5622, "法兰克福", true},
    {"阿姆斯特丹史基浦机场", "AMS", "EHAM", 52.3105, 4.7683, "阿姆斯特丹", true},
    {"纽约肯尼迪国际机场", "JFK", "KJFK", 40.6413, -73.7781, "纽约", true},
    {"洛杉矶国际机场", "LAX", "KLAX", 33.9416, -118.4085, "洛杉矶", true},
    {"旧金山国际机场", "SFO", "KSFO", 37.6213, -122.3790, "旧金山", true},
    {"悉尼金斯福德·史密斯机场", "SYD", "YSSY", -33.9399, 151.1753, "悉尼", true},
    {"奥克兰国际机场", "AKL", "NZAA", -37.0082, 174.7850, "奥克兰", true},
    {"斐济楠迪国际机场", "NAN", "NFFN", -17.7554, 177.4431, "楠迪", false},
    {"安克雷奇国际机场", "ANC", "PANC", 61.1743, -149.9962, "安克雷奇", true},
};

// One airport as the routes use it. An empty text means that the field is unknown, and airportJson
// decides whether that goes out as null or as an empty text.
struct SampleAirport {
    qint64 id = 0;
    QString name;
    QString iata;
    QString icao;
    // Optional so that an unregistered position differs from a real 0.0; the first goes out as
    // null, the second as a number.
    std::optional<double> latitude;
    std::optional<double> longitude;
    QString introAirport;
    QString introCity;
    bool class4f = false;
    // Stays empty on the hand-made records at the end of the list, which then send an empty size.
    QString sizeTier;
    // How the record goes over the wire, to exercise the client's lenient reading.
    bool idAsText = false;
    // Applies to known coordinates; a missing one is sent as null whatever this says.
    bool coordinatesAsText = false;
    // Covers is_class_4f, and has_photos in lists.
    bool flagsAsIntegers = false;
    // Listed twice, same id, in a search and in the whole list (as the real server sometimes does).
    bool listedTwice = false;
};

// Without the 4F mark the size depends on the id alone, just to get a mixture: id 6 is "small" (6
// % 3 = 0), id 5 is "medium".
QString airportSizeTier(bool class4f, qint64 id) {
    if (class4f)
        return QStringLiteral("large");
    return id % 3 == 0 ? QStringLiteral("small") : QStringLiteral("medium");
}

// The named airports, then a few hundred small airfields on a loose grid over eastern China, each
// nudged a little so that the map does not look ruled.
QList<SampleAirport> seedAirports() {
    // Builds the list in a fixed order, which is also the order of search and map results and
    // decides what a limit cuts off.
    QList<SampleAirport> out;
    qint64 id = 0;
    for (const AirportSeed& seed : kNamedAirports) {
        SampleAirport a;
        // Ids follow the table order, so inserting a row in the middle renumbers the airports
        // after it and can change their size tier.
        a.id = ++id;
        a.name = QString::fromUtf8(seed.name);
        a.iata = QString::fromLatin1(seed.iata);
        a.icao = QString::fromLatin1(seed.icao);
        a.latitude = seed.latitude;
        a.longitude = seed.longitude;
        a.class4f = seed.class4f;
        a.sizeTier = airportSizeTier(seed.class4f, a.id);
        const QString city = QString::fromUtf8(seed.city);
        a.introAirport =
            a.name +
            QStringLiteral(
                "是%1的主要民用机场之一。拍摄点多位于跑道两端的围界外，清晨顺光，傍晚适合拍逆光剪影。")
                .arg(city);
        a.introCity = city + QStringLiteral("交通便利，机场与市区之间有轨道交通或机场大巴相连。");
        out.append(a);
    }
    // Records that the server sends in its looser forms.
    out[1].idAsText = true;          // 上海虹桥: "id" as text
    // Indices count from zero, so out[1] is the airport with id 2. These four lines depend on the
    // table order; moving a row there would give its special form to a different airport.
    out[2].coordinatesAsText = true; // 杭州萧山: coordinates as texts
    out[3].flagsAsIntegers = true;   // 南京禄口: flags as 0/1
    out[4].introCity.clear();        // 无锡: no city introduction

    // A fixed starting state makes the scattered positions identical on each run, so ids and
    // places can be relied on between runs.
    quint32 state = 20261216;
    // A linear congruential generator; the unsigned arithmetic wraps at 32 bits by definition. The
    // shift drops the weaker low 8 bits and leaves a 24-bit number, so dividing by 2^24 gives a
    // value from 0 up to but not including 1.
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1 << 24);
    };
    // 18 rows of 14 columns give 252 airfields, numbered on from the 71 named airports, so their
    // ids end at 323.
    for (int row = 0; row < 18; ++row) {
        for (int column = 0; column < 14; ++column) {
            SampleAirport a;
            a.id = ++id;
            // Runs from 1 to 252 across the rows: row 2, column 3 gives 2 * 14 + 3 + 1 = 32.
            const int n = row * 14 + column + 1;
            a.name = QStringLiteral("通用机场 %1 号").arg(n, 3, 10, QLatin1Char('0'));
            // The number in base 36, padded to two digits: 32 becomes "0w" and, after toUpper, the
            // code ZX0W. Two such digits reach 1295, well above the 252 needed.
            a.icao = QStringLiteral("ZX%1").arg(n, 2, 36, QLatin1Char('0')).toUpper();
            // One airfield in four gets an IATA code, so the others show how a record with just an
            // ICAO code looks. The remainder by 1296 keeps the number within two base-36 digits.
            if (n % 4 == 0)
                a.iata = QStringLiteral("X%1").arg(n % 1296, 2, 36, QLatin1Char('0')).toUpper();
            // The nudge of less than 0.8 stays below the row step of 1.1, so neighbouring rows
            // cannot overlap; the longitude works alike with 1.0 and 1.35. Latitude is drawn
            // before longitude, and one more call to next() would shift the positions that follow.
            a.latitude = 22.0 + row * 1.1 + next() * 0.8;
            a.longitude = 104.0 + column * 1.35 + next() * 1.0;
            a.sizeTier = QStringLiteral("small");
            a.introAirport = QStringLiteral("一座以通用航空和飞行培训为主的小型机场。");
            if (n % 3 == 0)
                a.introCity = QStringLiteral("所在县城以农业和旅游为主。");
            out.append(a);
        }
    }

    SampleAirport noPosition;
    // The special records use ids from 9001 up, far from the running ids, so that adding airports
    // above does not collide with them.
    noPosition.id = 9001;
    noPosition.name = QStringLiteral("待定位机场");
    noPosition.icao = QStringLiteral("ZZZZ");
    noPosition.introAirport = QStringLiteral("这座机场还没有登记坐标，所以不会出现在地图上，但可以搜索到。");
    out.append(noPosition);

    SampleAirport origin;
    origin.id = 9002;
    origin.name = QStringLiteral("零点岛机场");
    origin.icao = QStringLiteral("ZZZO");
    // To this server a set 0.0 is a position like any other: a map area around the origin returns
    // this airport, unlike the record above without coordinates.
    origin.latitude = 0.0;
    origin.longitude = 0.0;
    origin.introAirport = QStringLiteral("坐标记为 (0, 0)，客户端把它当作没有位置。");
    out.append(origin);

    // With neither name nor ICAO code, this record sends null for both. A search finds it through
    // its IATA code, and airportPhotos returns nothing for it.
    SampleAirport codesOnly;
    codesOnly.id = 9003;
    codesOnly.iata = QStringLiteral("QQA");
    codesOnly.latitude = 30.5;
    codesOnly.longitude = 122.9;
    out.append(codesOnly);

    // Two records with the same name and codes: a search cannot tell them apart by their label.
    for (const qint64 twinID : {9004, 9005}) {
        SampleAirport twin;
        twin.id = twinID;
        twin.name = QStringLiteral("东海通用机场");
        twin.icao = QStringLiteral("ZSDH");
        // The twins differ in id and slightly in latitude, which separates them on the map though
        // not by label. Having the same ICAO code, they also match the same photos.
        twin.latitude = twinID == 9004 ? 30.9 : 30.95;
        twin.longitude = 122.1;
        twin.introAirport = QStringLiteral("两条记录同名同代码，用来演示无法区分的搜索结果。");
        out.append(twin);
    }

    // An introduction written in markup, long enough to be cut, on a record listed twice.
    SampleAirport marked;
    marked.id = 9006;
    marked.name = QStringLiteral("长滩湾机场");
    marked.iata = QStringLiteral("CTW");
    marked.icao = QStringLiteral("ZSCW");
    marked.latitude = 31.05;
    marked.longitude = 121.75;
    marked.introAirport =
        QStringLiteral("<p><b>长滩湾机场</b>位于海湾东岸，是一座以公务航空和通用航空为主的示例机场。</p>"
                       "<p>机场有一条 2800 米的跑道，跑道两端都有开阔的拍摄位置；上午在西端顺光，"
                       "下午转到东端。海风常年偏东，多数航班向东起飞，拍摄起飞和降落都很方便。"
                       "周末有航校的训练飞行，常能见到各种小型飞机，偶尔还有公务机和直升机。"
                       "请在围界外拍摄，遵守机场净空管理规定，不要使用无人机。</p>");
    // Takes effect in airportDatabase, for a search and for the list without an area. A map area
    // still returns the airport once.
    marked.listedTwice = true;
    out.append(marked);
    return out;
}

// Seeded on the first call and constant afterwards, which is why the routes can keep pointers to
// its elements instead of copies.
const QList<SampleAirport>& sampleAirports() {
    static const QList<SampleAirport> airports = seedAirports();
    return airports;
}

// The shared form of an airport for lists and for the single page. The flags of the record change
// the JSON types, not the values.
nlohmann::ordered_json airportJson(const SampleAirport& a) {
    nlohmann::ordered_json out;
    if (a.idAsText)
        out["id"] = std::to_string(a.id);
    else
        out["id"] = a.id;
    // A default-constructed JSON value is null, so an unknown name or ICAO code goes out as null,
    // whereas an unknown IATA code goes out as an empty text. Both branches are wrapped in the
    // JSON type because the conditional operator needs a common one.
    out["airport_name"] = a.name.isEmpty() ? nlohmann::ordered_json() : nlohmann::ordered_json(utf8(a.name));
    out["icao_code"] = a.icao.isEmpty() ? nlohmann::ordered_json() : nlohmann::ordered_json(utf8(a.icao));
    out["iata_code"] = utf8(a.iata);
    // The three forms are null, a text with four decimals such as "30.2295", and a number. Each
    // return builds the same JSON type, as the lambda's deduced return type requires.
    const auto coordinate = [&](const std::optional<double>& value) {
        if (!value)
            return nlohmann::ordered_json();
        if (a.coordinatesAsText)
            return nlohmann::ordered_json(utf8(QString::number(*value, 'f', 4)));
        return nlohmann::ordered_json(*value);
    };
    out["latitude"] = coordinate(a.latitude);
    out["longitude"] = coordinate(a.longitude);
    out["intro_airport"] = utf8(a.introAirport);
    out["intro_city"] = utf8(a.introCity);
    if (a.flagsAsIntegers)
        out["is_class_4f"] = a.class4f ? 1 : 0;
    else
        out["is_class_4f"] = a.class4f;
    out["size_tier"] = utf8(a.sizeTier);
    return out;
}

// The approved photos whose airport field starts with the airport's ICAO code.
QList<const SamplePhoto*> airportPhotos(const SampleData& data, const SampleAirport& airport) {
    // Computed anew on each call, so a photo counts as soon as its status is "approved". The
    // pointers refer to the photo list and last as long as that list is unchanged.
    QList<const SamplePhoto*> out;
    // With an empty code the prefix below would shrink to a single space, which says nothing about
    // the airport.
    if (airport.icao.isEmpty())
        return out;
    for (const SamplePhoto& photo : data.photos()) {
        // The added space makes the code match as a whole word: "ZSPD 上海浦东" matches ZSPD, while a
        // field holding the bare code does not.
        if (photo.status == u"approved" && photo.airport.startsWith(airport.icao + u' '))
            out.append(&photo);
    }
    return out;
}

nlohmann::ordered_json airportListJson(const SampleData& data, const QList<const SampleAirport*>& airports) {
    // Starts as an explicit array so that a search without hits sends [] and not null.
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    for (const SampleAirport* a : airports) {
        nlohmann::ordered_json item = airportJson(*a);
        // Goes through the photos once per listed airport, and again for an airport that is listed
        // twice.
        const bool hasPhotos = !airportPhotos(data, *a).isEmpty();
        if (a->flagsAsIntegers)
            item["has_photos"] = hasPhotos ? 1 : 0;
        else
            item["has_photos"] = hasPhotos;
        results.push_back(std::move(item));
    }
    return results;
}

std::optional<double> decimalQuery(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Whether a longitude lies between two bounds that may run past ±180.
bool longitudeWithin(double longitude, double low, double high) {
    // An area this wide covers the globe; the remainder below would otherwise fold it onto a part.
    if (high - low >= 360.0)
        return true;
    // Measures how far east of the low bound the place lies. fmod keeps the sign, so a negative
    // result gets 360 added. With bounds 170 and 190, longitude -175 gives -345, then 15, and is
    // inside the width of 20; 165 gives -5, then 355, and is outside. The high bound must not be
    // below the low one.
    const double shifted = std::fmod(longitude - low, 360.0);
    return (shifted < 0 ? shifted + 360.0 : shifted) <= high - low;
}

// Serves both as the default and as the ceiling for a requested limit. The 329 seeded records fit
// within it.
constexpr int kMapResultLimit = 800;
constexpr int kSearchResultLimit = 50;

// Answers two actions, a text search and a map query. Both collect pointers to the seeded airports
// in list order, and the shared last line turns them into JSON.
ScriptedReply airportDatabase(RouteContext& context) {
    const QString action = context.queryValue(QStringLiteral("action"));
    QList<const SampleAirport*> found;
    if (action == u"search") {
        const QString q = context.queryValue(QStringLiteral("q")).trimmed();
        if (q.isEmpty())
            return failed(QStringLiteral("请输入搜索内容"));
        for (const SampleAirport& a : sampleAirports()) {
            // The text may stand anywhere in the name or in either code, in upper or lower case.
            // Hits are not ranked, so the limit keeps the earliest in the list.
            if (a.name.contains(q, Qt::CaseInsensitive) || a.iata.contains(q, Qt::CaseInsensitive) ||
                a.icao.contains(q, Qt::CaseInsensitive)) {
                found.append(&a);
                // The second copy is added only if there is room, so a search returns at most 50
                // entries.
                if (a.listedTwice && found.size() < kSearchResultLimit)
                    found.append(&a);
                if (found.size() >= kSearchResultLimit)
                    break;
            }
        }
    } else if (action == u"map") {
        const auto minLat = decimalQuery(context.queryValue(QStringLiteral("min_lat")));
        const auto maxLat = decimalQuery(context.queryValue(QStringLiteral("max_lat")));
        const auto minLng = decimalQuery(context.queryValue(QStringLiteral("min_lng")));
        const auto maxLng = decimalQuery(context.queryValue(QStringLiteral("max_lng")));
        // The four bounds count as an area only together. If some can be read and others not, the
        // request is refused instead of being answered with a half-open area.
        const bool boxed = minLat && maxLat && minLng && maxLng;
        if (!boxed && (minLat || maxLat || minLng || maxLng))
            return failed(QStringLiteral("坐标范围无效"));
        int limit = kMapResultLimit;
        // A number outside the range is pulled into it, so 5000 becomes 800. Text that is no
        // number converts to 0 and becomes 1.
        if (const QString text = context.queryValue(QStringLiteral("limit")); !text.isEmpty())
            limit = std::clamp(text.toInt(), 1, kMapResultLimit);
        for (const SampleAirport& a : sampleAirports()) {
            // The whole list, asked without an area, also holds the airports without a position.
            if (!boxed) {
                found.append(&a);
                if (a.listedTwice)
                    found.append(&a);
                // Uses >= because an airport listed twice adds two entries and can step over the
                // limit without equalling it.
                if (found.size() >= limit)
                    break;
                continue;
            }
            // Has to precede the comparison below, which reads both optionals.
            if (!a.latitude || !a.longitude)
                continue;
            if (boxed && (*a.latitude < *minLat || *a.latitude > *maxLat ||
                          !longitudeWithin(*a.longitude, *minLng, *maxLng)))
                continue;
            found.append(&a);
            // Equality is enough in this branch, where a pass adds one entry at most.
            if (found.size() == limit)
                break;
        }
    } else {
        return failed(QStringLiteral("未知操作"));
    }
    return jsonReply({{"success", true}, {"results", airportListJson(context.data(), found)}});
}

nlohmann::ordered_json airportPhotoJson(const SamplePhoto& photo, const SampleData& data) {
    nlohmann::ordered_json out;
    out["id"] = photo.id;
    out["title"] = utf8(photo.title);
    out["registration_number"] = utf8(photo.registration);
    out["file_path"] = utf8(photo.filePath());
    out["medium_url"] = utf8(photo.mediumPath());
    out["thumbnail_url"] = utf8(photo.thumbnailPath());
    out["created_at"] = utf8(photo.createdAt);
    out["likes_count"] = photo.likes;
    out["views_count"] = photo.views;
    // Both owner fields are left out together when the account is not found.
    if (const SampleMember* owner = data.member(photo.ownerID)) {
        out["user_id"] = owner->id;
        out["username"] = utf8(owner->username);
    }
    return out;
}

ScriptedReply airportPage(RouteContext& context) {
    const auto id = integerText(context.queryValue(QStringLiteral("id")));
    // A missing, unreadable or negative offset starts at the first photo.
    const qint64 offset =
        std::max<qint64>(0, integerText(context.queryValue(QStringLiteral("offset"))).value_or(0));
    // Without a readable limit a page has 30 photos; a limit of 0 is raised to 1 and one above 100
    // lowered to 100.
    const qint64 limit =
        std::clamp<qint64>(integerText(context.queryValue(QStringLiteral("limit"))).value_or(30), 1, 100);
    const auto& airports = sampleAirports();
    // A missing or unreadable id makes the test false for each airport, so it ends in the same
    // "not found" reply as an unknown one.
    const auto it = std::find_if(airports.begin(), airports.end(),
                                 [&](const SampleAirport& a) { return id && a.id == *id; });
    if (it == airports.end())
        return failed(QStringLiteral("机场不存在"));
    const QList<const SamplePhoto*> photos = airportPhotos(context.data(), *it);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // With 45 photos, an offset of 30 and a limit of 30, this sends positions 30 to 44. An offset
    // past the end sends an empty list and still succeeds.
    for (qint64 i = offset; i < photos.size() && i < offset + limit; ++i)
        list.push_back(airportPhotoJson(*photos[i], context.data()));
    // The total counts the airport's approved photos before paging, so a client can tell whether
    // more remain. The facility photos are an empty list in each reply.
    return jsonReply({{"success", true},
                      {"airport", airportJson(*it)},
                      {"facility_photos", nlohmann::ordered_json::array()},
                      {"photos", list},
                      {"total", photos.size()}});
}

} // namespace

// Just registers the two handlers. The airport list needs no preparation here, since the first
// request that uses it seeds it.
void SampleServer::addAirportRoutes() {
    addRoute("GET", QStringLiteral("api/airport_database.php"), airportDatabase);
    addRoute("GET", QStringLiteral("api/airport_page.php"), airportPage);
}

} // namespace skyvane::sample
