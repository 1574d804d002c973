// The skins' colours and texts, written out once from the design tables; edit the values here.

#include "design/SkinTables.h"

namespace wexora {

using namespace Qt::StringLiterals;

SkinCopy makeSkinCopyGlass()
{
    SkinCopy c;
    c.brandTagline = u"刺挡在外面，信息照常送达"_s;
    c.unit = u"处"_s;
    c.statusOn = u"护罩开启"_s;
    c.statusPaused = u"护罩已暂停"_s;
    c.countToday = TextFormat{u"挡下 "_s, u" 处"_s, true};
    c.shieldedSection = u"护罩内"_s;
    c.unshieldedSection = u"护罩外 · 原网页"_s;
    c.shieldOnBadge = u"护罩开启"_s;
    c.softenedBy = u"护罩已过滤"_s;
    c.cleanLabel = u"无冲击，原样放行"_s;
    c.peek = u"擦开看看"_s;
    c.unpeek = u"合上护罩"_s;
    c.originalFolded = TextFormat{u"原文在护罩外 · "_s, u" 字"_s, true};
    c.originalOpened = u"原文 · 离开会话或到时间后护罩自动合上"_s;
    c.levelNames = {{SoftenLevel::light, u"轻"_s}, {SoftenLevel::mid, u"中"_s}, {SoftenLevel::points, u"只看要点"_s}};
    c.levelTitle = u"护罩强度"_s;
    c.normalReplyTab = u"好好回复"_s;
    c.rantTab = u"回击模式 · 在罩内随便骂"_s;
    c.composerHint = u"回复 · 发送前护罩会做一次冷静检查"_s;
    c.coolCheckTitle = u"这句话可能会刺到对方"_s;
    c.rantTitle = u"回击模式"_s;
    c.rantPanel = u"护罩内 · 只有你看得见"_s;
    c.rantNote = u"护罩内写的字，一个都不会发出去"_s;
    c.rantMeter = u"冲击力"_s;
    c.burn = u"骂完了，在罩内粉碎"_s;
    c.burnedTitle = u"已在罩内粉碎"_s;
    c.burnedBody = u"一个字都没出去。气消了就回去，或者今天先不回。"_s;
    c.reviveRant = u"再骂一次"_s;
    c.politeTitle = u"穿过护罩后 · 将要发出"_s;
    c.toneNames = {{RantTone::firm, u"坚定"_s}, {RantTone::soft, u"委婉"_s}, {RantTone::cooperative, u"配合"_s}};
    c.stanceTitle = u"护罩读到的立场"_s;
    c.checkStance = u"立场已保留"_s;
    c.checkClean = u"没有攻击性残留"_s;
    c.cavesWarning = u"这个语气答应了你原话里拒绝的事，和你的原话不一样。确定要这样发吗？"_s;
    c.residualWarning = u"转换稿里还有攻击性表达，已拦下。请换个说法或手动修改。"_s;
    c.ventSuggestion = u"看起来你只是想出口气。建议先不回，或者发一条缓冲回复。"_s;
    c.sendPolite = u"发送体面版"_s;
    c.rephrase = u"换个说法"_s;
    c.undoBar = u"体面版正在发出"_s;
    c.undo = u"撤销"_s;
    c.sentBadge = u"回击后穿过护罩 · 原话已在罩内粉碎"_s;
    c.softening = u"护罩正在过滤，原文先挡在外面"_s;
    c.scanningCount = TextFormat{u"护罩正在过滤 · 还有 "_s, u" 条"_s, true};
    c.unsafeText = u"这条消息没能安全地柔化。为了不改错意思，这次先不显示改写。"_s;
    c.serviceDownTitle = u"护罩暂时失灵"_s;
    c.serviceDownBody = u"改写服务连不上。新消息先挡在外面，恢复后自动补上柔化。"_s;
    c.feishuChangedTitle = u"飞书网页有变化，护罩暂时看不见消息"_s;
    c.feishuChangedBody = u"在修好之前，可以切回飞书原网页继续用。切回后原文会直接显示。"_s;
    c.nonText = TextFormat{u""_s, u"还不能柔化，先挡在外面"_s, true};
    c.loginExpiredTitle = u"护罩出现缺口"_s;
    c.loginExpiredBody = u"飞书登录已过期。重新扫码之前，新消息不会被挡下。"_s;
    c.feedbackTitle = u"这条哪里改得不对？"_s;
    c.reportTitle = u"今日护罩报告"_s;
    c.reportHero = TextFormat{u""_s, u" 处冲击，全部挡在罩外"_s, true};
    c.reportBadge = u"防弹玻璃心"_s;
    c.reportBadgeSub = u"看得见，扎不穿。"_s;
    c.mascot = u"护罩"_s;
    c.counterButton = u"回击"_s;
    c.counterDraftLabel = u"回击稿"_s;
    c.counterLoading = u"护罩在找破绽…"_s;
    c.counterSend = u"发送"_s;
    c.counterRephrase = u"换一个"_s;
    c.counterUndoBar = u"回击正在发出"_s;
    c.counterSentBadge = TextFormat{u"回击发出 · "_s, u""_s, true};
    return c;
}

SkinCopy makeSkinCopySoft()
{
    SkinCopy c;
    c.brandTagline = u"软软在线，刺都交给它"_s;
    c.unit = u"根刺"_s;
    c.statusOn = u"软软值班中"_s;
    c.statusPaused = u"软软在休息"_s;
    c.countToday = TextFormat{u"拔掉 "_s, u" 根刺"_s, true};
    c.shieldedSection = u"软软看着的"_s;
    c.unshieldedSection = u"没看着的 · 原网页"_s;
    c.shieldOnBadge = u"防护中"_s;
    c.softenedBy = u"软软已柔化"_s;
    c.cleanLabel = u"没有刺，原样显示"_s;
    c.peek = u"偷看原文"_s;
    c.unpeek = u"收起原文"_s;
    c.originalFolded = TextFormat{u"原话 "_s, u" 字，软软先收着"_s, true};
    c.originalOpened = u"原文 · 离开会话或到时间后自动收起"_s;
    c.levelNames = {
        {SoftenLevel::light, u"轻度"_s}, {SoftenLevel::mid, u"中度"_s}, {SoftenLevel::points, u"只看要点"_s}};
    c.levelTitle = u"拔刺力度"_s;
    c.normalReplyTab = u"普通回复"_s;
    c.rantTab = u"回击模式 · 随便骂，发出去的都体面"_s;
    c.composerHint = u"好好说话的时候在这里写，说重了软软会拉你一下"_s;
    c.coolCheckTitle = u"软软觉得这句有点扎人"_s;
    c.rantTitle = u"回击模式"_s;
    c.rantPanel = u"你的原话 · 尽管骂"_s;
    c.rantNote = u"这里写的每个字都不会被发送"_s;
    c.rantMeter = u"怒气值"_s;
    c.burn = u"骂爽了，烧掉它，不回了"_s;
    c.burnedTitle = u"烧完了，一个字都没发出去"_s;
    c.burnedBody = u"软软替你保密。气消了就回去，或者干脆不回。"_s;
    c.reviveRant = u"再骂一次"_s;
    c.politeTitle = u"体面版 · 将要发出的内容"_s;
    c.toneNames = {{RantTone::firm, u"坚定"_s}, {RantTone::soft, u"委婉"_s}, {RantTone::cooperative, u"配合"_s}};
    c.stanceTitle = u"软软读到的立场"_s;
    c.checkStance = u"立场已保留"_s;
    c.checkClean = u"没有攻击性残留"_s;
    c.cavesWarning = u"注意：这个语气答应了你原话里拒绝的事，和你的原话不一样。确定要这样发吗？"_s;
    c.residualWarning = u"体面版里还有扎人的话，软软拦下来了。换个说法或者手动改一下吧。"_s;
    c.ventSuggestion = u"好像只是想骂一顿？可以先不回，或者发一条“我整理一下稍后回复”。"_s;
    c.sendPolite = u"发送体面版"_s;
    c.rephrase = u"换个说法"_s;
    c.undoBar = u"体面版马上发出"_s;
    c.undo = u"反悔了"_s;
    c.sentBadge = u"由回击模式转换 · 原话已销毁"_s;
    c.softening = u"软软正在拔刺，原话先替你收着"_s;
    c.scanningCount = TextFormat{u"软软正在拔刺 · 还有 "_s, u" 条"_s, true};
    c.unsafeText = u"这句我怕改错意思，就先不改了。语气你心里有个数。"_s;
    c.serviceDownTitle = u"软软断线了"_s;
    c.serviceDownBody = u"改写服务暂时连不上。新消息我先替你收着不显示，连上后马上补拔。"_s;
    c.feishuChangedTitle = u"飞书变样了，软软看不懂"_s;
    c.feishuChangedBody = u"修好之前可以先切回飞书原网页用。切回去之后原话会直接露出来。"_s;
    c.nonText = TextFormat{u""_s, u"里的刺软软还拔不了"_s, true};
    c.loginExpiredTitle = u"软软看不见飞书了"_s;
    c.loginExpiredBody = u"飞书登录过期了。用飞书手机 App 扫一下，我马上回来上班。"_s;
    c.feedbackTitle = u"软软哪里拔错了？"_s;
    c.reportTitle = u"今日体面战报"_s;
    c.reportHero = TextFormat{u"软软今天替你吞下了 "_s, u" 根刺"_s, true};
    c.reportBadge = u"职场太极宗师"_s;
    c.reportBadgeSub = u"没吵架，也没认怂。"_s;
    c.mascot = u"软软"_s;
    c.counterButton = u"回击"_s;
    c.counterDraftLabel = u"回击稿"_s;
    c.counterLoading = u"软软在想怎么回…"_s;
    c.counterSend = u"发送"_s;
    c.counterRephrase = u"换一个"_s;
    c.counterUndoBar = u"回击马上发出"_s;
    c.counterSentBadge = TextFormat{u"回击发出 · "_s, u""_s, true};
    return c;
}

SkinCopy makeSkinCopyFire()
{
    SkinCopy c;
    c.brandTagline = u"阿火站岗中 · 谁骂你先过我这关"_s;
    c.unit = u"发"_s;
    c.statusOn = u"阿火站岗中"_s;
    c.statusPaused = u"阿火歇着呢"_s;
    c.countToday = TextFormat{u"拦下 "_s, u" 发"_s, true};
    c.shieldedSection = u"盯防中"_s;
    c.unshieldedSection = u"没盯的 · 原网页"_s;
    c.shieldOnBadge = u"阿火盯着"_s;
    c.softenedBy = u"已拆弹"_s;
    c.cleanLabel = u"没火药味，原样放行"_s;
    c.peek = u"看原话"_s;
    c.unpeek = u"收起原话"_s;
    c.originalFolded = TextFormat{u"原话 "_s, u" 字已扣下"_s, true};
    c.originalOpened = u"原话 · 离开会话或到时间后自动收起"_s;
    c.levelNames = {{SoftenLevel::light, u"轻"_s}, {SoftenLevel::mid, u"中"_s}, {SoftenLevel::points, u"只看要点"_s}};
    c.levelTitle = u"拆弹力度"_s;
    c.normalReplyTab = u"好好说"_s;
    c.rantTab = u"开火模式 · 骂个痛快，发出去照样体面"_s;
    c.composerHint = u"冷静的时候在这儿写，说冲了阿火拉你一把"_s;
    c.coolCheckTitle = u"慢着，这句火药味有点重"_s;
    c.rantTitle = u"开火模式"_s;
    c.rantPanel = u"弹膛 · 只有你看得见"_s;
    c.rantNote = u"这里骂的每一句都不会发出去"_s;
    c.rantMeter = u"火力值"_s;
    c.burn = u"骂爽了，就地引爆，不发了"_s;
    c.burnedTitle = u"砰！炸没了"_s;
    c.burnedBody = u"一个字都没出去。火发完了，明天再战。"_s;
    c.reviveRant = u"再装一发"_s;
    c.politeTitle = u"体面版 · 准备发射"_s;
    c.toneNames = {{RantTone::firm, u"硬刚"_s}, {RantTone::soft, u"迂回"_s}, {RantTone::cooperative, u"配合"_s}};
    c.stanceTitle = u"阿火读到你的立场"_s;
    c.checkStance = u"立场没丢"_s;
    c.checkClean = u"火药味清零"_s;
    c.cavesWarning = u"慢着：这个打法答应了你原话里拒绝的事，跟你原话不一样。真要这么认？"_s;
    c.residualWarning = u"体面版里还有火药味，阿火拦下了。换个打法或者手动改。"_s;
    c.ventSuggestion = u"看着是纯开火？建议先不回，或者发一句“收到，我整理下稍后回复”。"_s;
    c.sendPolite = u"发射体面版"_s;
    c.rephrase = u"换个打法"_s;
    c.undoBar = u"体面版即将命中"_s;
    c.undo = u"撤回"_s;
    c.sentBadge = u"开火模式发出 · 原话已就地引爆"_s;
    c.softening = u"阿火正在拆弹，原话先扣着"_s;
    c.scanningCount = TextFormat{u"阿火正在拆弹 · 还有 "_s, u" 条"_s, true};
    c.unsafeText = u"这颗我怕拆错意思，没敢动。火药味你心里有数就行。"_s;
    c.serviceDownTitle = u"通讯中断"_s;
    c.serviceDownBody = u"拆弹服务暂时连不上。新消息我先扣着不显示，接通了马上补拆。"_s;
    c.feishuChangedTitle = u"飞书换了阵地"_s;
    c.feishuChangedBody = u"飞书网页变了样，阿火暂时看不见消息。修好前可以先切回原网页，切回去后原话会直接露出来。"_s;
    c.nonText = TextFormat{u""_s, u"里的火药阿火还拆不了"_s, true};
    c.loginExpiredTitle = u"阿火被挡在飞书门外"_s;
    c.loginExpiredBody = u"飞书登录过期了。拿飞书手机 App 扫一下，我立刻归队。"_s;
    c.feedbackTitle = u"阿火哪儿拆错了？"_s;
    c.reportTitle = u"今日战况"_s;
    c.reportHero = TextFormat{u""_s, u" 发冷枪全部拦截"_s, true};
    c.reportBadge = u"职场拆弹专家"_s;
    c.reportBadgeSub = u"不吵、不怂，一颗没炸。"_s;
    c.mascot = u"阿火"_s;
    c.counterButton = u"开火"_s;
    c.counterDraftLabel = u"开火稿"_s;
    c.counterLoading = u"阿火在瞄准…"_s;
    c.counterSend = u"发射"_s;
    c.counterRephrase = u"换个打法"_s;
    c.counterUndoBar = u"开火稿即将命中"_s;
    c.counterSentBadge = TextFormat{u"开火发出 · "_s, u""_s, true};
    return c;
}

SkinCopy makeSkinCopyNeon(const SkinCopy& glass)
{
    // Neon keeps the glass wording except these fields.
    SkinCopy c = glass;
    c.brandTagline = u"火气拦下，正事照收"_s;
    c.statusOn = u"防御中"_s;
    c.statusPaused = u"防御已暂停"_s;
    c.shieldedSection = u"防护会话"_s;
    c.unshieldedSection = u"其他会话 · 原网页"_s;
    c.shieldOnBadge = u"防御中"_s;
    c.softenedBy = u"毒舌已拦截"_s;
    c.peek = u"查看原文"_s;
    c.unpeek = u"收起原文"_s;
    c.originalFolded = TextFormat{u"原文已折叠"_s, u""_s, false};
    c.levelTitle = u"防御强度"_s;
    c.normalReplyTab = u"好好说话"_s;
    c.rantTab = u"回击模式"_s;
    c.composerHint = u"想怎么说，先写下来…"_s;
    c.coolCheckTitle = u"这句，换个更有分寸的说法？"_s;
    c.rantPanel = u"私密吐槽"_s;
    c.rantNote = u"只发送改写稿"_s;
    c.burn = u"粉碎原话"_s;
    c.politeTitle = u"专业回复"_s;
    c.sendPolite = u"发送回复"_s;
    c.mascot = u"Wexora"_s;
    c.counterLoading = u"正在找一个有底气的回法…"_s;
    c.counterSend = u"发出回击"_s;
    return c;
}

namespace {
QColor rgbWithOpacity(int red, int green, int blue, double opacity = 1.0)
{
    QColor colour(red, green, blue);
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}
} // namespace

void applySkinColoursGlassLight(Skin& c)
{
    c.background = rgbWithOpacity(232, 236, 248);
    c.surface = rgbWithOpacity(255, 255, 255, 0.42);
    c.card = rgbWithOpacity(255, 255, 255, 0.66);
    c.border = rgbWithOpacity(255, 255, 255, 0.85);
    c.ink = rgbWithOpacity(28, 28, 30);
    c.secondary = rgbWithOpacity(72, 72, 79);
    c.accent = rgbWithOpacity(0, 100, 204);
    c.onAccent = rgbWithOpacity(255, 255, 255);
    c.thornBg = rgbWithOpacity(255, 110, 80, 0.13);
    c.thornInk = rgbWithOpacity(161, 48, 27);
    c.safe = rgbWithOpacity(14, 111, 125);
    c.warning = rgbWithOpacity(122, 74, 0);
    c.danger = rgbWithOpacity(179, 38, 30);
    c.outgoing = rgbWithOpacity(0, 100, 204, 0.9);
    c.onOutgoing = rgbWithOpacity(255, 255, 255);
    c.rantBg = rgbWithOpacity(255, 240, 232, 0.7);
    c.rantInk = rgbWithOpacity(110, 36, 20);
}

void applySkinColoursGlassDark(Skin& c)
{
    c.background = rgbWithOpacity(11, 15, 31);
    c.surface = rgbWithOpacity(30, 32, 44, 0.55);
    c.card = rgbWithOpacity(44, 46, 60, 0.7);
    c.border = rgbWithOpacity(255, 255, 255, 0.12);
    c.ink = rgbWithOpacity(242, 242, 247);
    c.secondary = rgbWithOpacity(161, 161, 170);
    c.accent = rgbWithOpacity(10, 132, 255);
    c.onAccent = rgbWithOpacity(255, 255, 255);
    c.thornBg = rgbWithOpacity(255, 110, 80, 0.18);
    c.thornInk = rgbWithOpacity(255, 159, 133);
    c.safe = rgbWithOpacity(95, 211, 224);
    c.warning = rgbWithOpacity(255, 210, 122);
    c.danger = rgbWithOpacity(255, 138, 128);
    c.outgoing = rgbWithOpacity(10, 132, 255);
    c.onOutgoing = rgbWithOpacity(255, 255, 255);
    c.rantBg = rgbWithOpacity(58, 26, 16, 0.7);
    c.rantInk = rgbWithOpacity(255, 210, 191);
}

void applySkinColoursSoftLight(Skin& c)
{
    c.background = rgbWithOpacity(245, 243, 255);
    c.surface = rgbWithOpacity(255, 255, 255);
    c.card = rgbWithOpacity(255, 255, 255);
    c.border = rgbWithOpacity(228, 224, 242);
    c.ink = rgbWithOpacity(34, 30, 51);
    c.secondary = rgbWithOpacity(94, 88, 115);
    c.accent = rgbWithOpacity(34, 30, 51);
    c.onAccent = rgbWithOpacity(255, 255, 255);
    c.thornBg = rgbWithOpacity(255, 225, 211);
    c.thornInk = rgbWithOpacity(154, 52, 18);
    c.safe = rgbWithOpacity(15, 122, 92);
    c.warning = rgbWithOpacity(107, 65, 0);
    c.danger = rgbWithOpacity(179, 38, 30);
    c.outgoing = rgbWithOpacity(237, 233, 251);
    c.onOutgoing = rgbWithOpacity(34, 30, 51);
    c.rantBg = rgbWithOpacity(255, 244, 238);
    c.rantInk = rgbWithOpacity(124, 45, 18);
}

void applySkinColoursSoftDark(Skin& c)
{
    c.background = rgbWithOpacity(17, 14, 24);
    c.surface = rgbWithOpacity(28, 24, 38);
    c.card = rgbWithOpacity(36, 32, 47);
    c.border = rgbWithOpacity(47, 42, 61);
    c.ink = rgbWithOpacity(237, 233, 247);
    c.secondary = rgbWithOpacity(181, 174, 199);
    c.accent = rgbWithOpacity(255, 143, 177);
    c.onAccent = rgbWithOpacity(34, 30, 51);
    c.thornBg = rgbWithOpacity(58, 36, 25);
    c.thornInk = rgbWithOpacity(255, 184, 153);
    c.safe = rgbWithOpacity(127, 224, 191);
    c.warning = rgbWithOpacity(255, 210, 122);
    c.danger = rgbWithOpacity(255, 138, 128);
    c.outgoing = rgbWithOpacity(58, 52, 72);
    c.onOutgoing = rgbWithOpacity(237, 233, 247);
    c.rantBg = rgbWithOpacity(42, 24, 16);
    c.rantInk = rgbWithOpacity(255, 210, 191);
}

void applySkinColoursFire(Skin& c)
{
    c.background = rgbWithOpacity(14, 14, 14);
    c.surface = rgbWithOpacity(23, 23, 23);
    c.card = rgbWithOpacity(30, 30, 30);
    c.border = rgbWithOpacity(46, 46, 46);
    c.ink = rgbWithOpacity(245, 241, 234);
    c.secondary = rgbWithOpacity(184, 176, 166);
    c.accent = rgbWithOpacity(255, 90, 31);
    c.onAccent = rgbWithOpacity(14, 14, 14);
    c.thornBg = rgbWithOpacity(38, 38, 38);
    c.thornInk = rgbWithOpacity(214, 207, 198);
    c.safe = rgbWithOpacity(111, 208, 140);
    c.warning = rgbWithOpacity(255, 194, 26);
    c.danger = rgbWithOpacity(255, 107, 90);
    c.outgoing = rgbWithOpacity(255, 90, 31);
    c.onOutgoing = rgbWithOpacity(14, 14, 14);
    c.rantBg = rgbWithOpacity(36, 17, 10);
    c.rantInk = rgbWithOpacity(255, 226, 214);
}

void applySkinColoursNeon(Skin& c)
{
    c.background = rgbWithOpacity(8, 13, 27);
    c.surface = rgbWithOpacity(17, 24, 44);
    c.card = rgbWithOpacity(23, 31, 54);
    c.border = rgbWithOpacity(41, 52, 79);
    c.ink = rgbWithOpacity(244, 246, 255);
    c.secondary = rgbWithOpacity(172, 182, 208);
    c.accent = rgbWithOpacity(203, 250, 99);
    c.onAccent = rgbWithOpacity(19, 32, 5);
    c.thornBg = rgbWithOpacity(71, 33, 57);
    c.thornInk = rgbWithOpacity(255, 141, 181);
    c.safe = rgbWithOpacity(203, 250, 99);
    c.warning = rgbWithOpacity(255, 211, 115);
    c.danger = rgbWithOpacity(255, 115, 149);
    c.outgoing = rgbWithOpacity(85, 66, 129);
    c.onOutgoing = rgbWithOpacity(255, 255, 255);
    c.rantBg = rgbWithOpacity(32, 27, 51);
    c.rantInk = rgbWithOpacity(255, 176, 201);
}

} // namespace wexora
