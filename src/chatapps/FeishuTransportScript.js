// Wexora's transport into the Feishu web client. Injected at document end into the main frame, in an
// isolated script world: the page cannot see it or replace it, and it reads the shared document only.
// Every member returns plain JSON-able values; only the page actions change the page.
(function () {
    'use strict';
    // Once per document. Own property only: an element whose id is "__feishuTransport" also shows up
    // as window.__feishuTransport, and must neither stop nor stand in for the installation.
    if (Object.prototype.hasOwnProperty.call(window, '__feishuTransport')) {
        return;
    }

    var ROW_SELECTOR = '[class*="messageList-row-wrapper"], .js-message-item, [class*="message-item"]';
    var RIGHT_PANE = '[class*="lark-chat-right-box"], [class*="messagesLayout"], [class*="page-view-messenger-chat"]';
    var MESSAGE_LIST = '[class*="messageList-row-wrapper"], .js-message-item';

    var FEED_CANDIDATES = [
        { name: 'a11y_feed_card_main', selector: '.a11y_feed_card_main', excludePane: false, minText: 0 },
        { name: 'a11y_feed_card*', selector: '[class*="a11y_feed_card"]', excludePane: false, minText: 0 },
        { name: 'feed_card_main*', selector: '[class*="feed_card_main"]', excludePane: false, minText: 0 },
        { name: 'feedCard', selector: '.feedCard', excludePane: false, minText: 0 },
        { name: 'feed-card*', selector: '[class*="feed-card"], [class*="FeedCard"], [class*="feed_card"]',
          excludePane: true, minText: 0 },
        { name: 'feed-item*', selector: '[class*="feed-item"], [class*="session-item"]', excludePane: true, minText: 2 }
    ];
    var MESSAGE_PANE = '[class*="messageList"], [class*="message-list"], .js-message-item, ' +
        '[class*="message-content"], [class*="lark-chat-right"]';
    var TITLE_SELECTOR = '.feedCardName-text, [class*="chatName"], [class*="feed_card_chatName"], ' +
        '[class*="feed-title"], [class*="feedTitle"]';
    var NOT_TITLE_LINE = [/^\d{1,2}:\d{2}$/, /^\d+$/, /^(昨天|今天|周一|周二|周三|周四|周五|周六|周日)$/];
    var DATE_LINE = /^\d{1,2}月\d{1,2}日$|^\d{4}[\/-]\d{1,2}[\/-]\d{1,2}$/;

    var RICH_SKIP = '.height-limit-cut-modal, .message-section-right, .message-header, .reply-header, button, svg, ' +
        '.universe-icon, style, script, [class*="reaction"], [class*="avatar"]';
    var RICH_BUTTON = '.card-button, [class*="universal-card-button"]';
    var RICH_TITLE = '.universal-card-header__text, .text-card-header';
    var RICH_PENDING_IMAGE = '.loading-img, .chat-image__wrapper, .message-image';
    // Any element that one of the special cases of the rich reader handles; most elements match none.
    var RICH_SPECIAL = [RICH_SKIP, '.messageFile_wrapper', RICH_TITLE, RICH_BUTTON, RICH_PENDING_IMAGE].join(', ');
    var BLOCK_TAGS = /^(DIV|P|LI|UL|OL|PRE|SECTION|ARTICLE|BLOCKQUOTE|H[1-6]|TABLE|TR)$/;
    var RICH_MAX_CHARS = 8000;

    // ---- shared pieces

    function textForm(s) {
        return s === undefined || s === null ? '' : String(s);
    }

    function cleanTitle(s) {
        return textForm(s).replace(/\s+/g, ' ').trim();
    }

    function norm(s) {
        return textForm(s).split(/\s+/).filter(function (piece) { return piece.length > 0; }).join(' ');
    }

    function renderedText(el) {
        return el ? textForm(el.innerText) : '';
    }

    function classOf(el) {
        return (el && el.getAttribute && el.getAttribute('class')) || '';
    }

    function toArray(list) {
        return Array.prototype.slice.call(list);
    }

    // Strictly inside an element matching the selector (the element itself does not count).
    function insideOf(el, selector) {
        return !!(el.parentElement && el.parentElement.closest(selector));
    }

    // Drops every element that has an ancestor (below `root`, when given) in the same list.
    function outermost(elements, root) {
        var set = new Set(elements);
        return elements.filter(function (el) {
            for (var p = el.parentElement; p && p !== root; p = p.parentElement) {
                if (set.has(p)) {
                    return false;
                }
            }
            return true;
        });
    }

    function rightPaneRoot() {
        return document.querySelector(RIGHT_PANE) || document.body;
    }

    function scrollableAncestor(start) {
        for (var el = start; el; el = el.parentElement) {
            if (el.scrollHeight - el.clientHeight > 1 && /auto|scroll|overlay/.test(getComputedStyle(el).overflowY)) {
                return el;
            }
        }
        return null;
    }

    // ---- message rows

    function messageItemOf(el) {
        return el.matches('.js-message-item') ? el : el.querySelector('.js-message-item');
    }

    function textOf(el) {
        var t = el.querySelector('.message-text, .message-content, [class*="message-text"]') ||
            el.querySelector('.message-section');
        var s = renderedText(t || el).trim();
        if (t) {
            var more = t.querySelector('.height-limit-btn');
            var moreText = more ? renderedText(more).trim() : '';
            if (moreText && s.endsWith(moreText)) {
                s = s.slice(0, s.length - moreText.length).trim();
            }
        }
        return s;
    }

    function directionOf(el, inner) {
        var item = inner || el;
        var c = ' ' + classOf(item) + ' ';
        if (/\smessage-not-self\s/.test(c)) {
            return 'other';
        }
        if (/\s(message-self|is-self)\s/.test(c)) {
            return 'self';
        }
        if (/\s(message-other|is-other)\s/.test(c)) {
            return 'other';
        }
        if (el.querySelector('[class*="message-not-self"], [class*="message-other"], [class*="is-other"]')) {
            return 'other';
        }
        if (el.querySelector('[class*="message-self"], [class*="is-self"]')) {
            return 'self';
        }
        return 'unknown';
    }

    function senderOf(el) {
        var name = el.querySelector('[class*="message-info"] [class*="name"], [class*="sender-name"], ' +
            '[class*="senderName"], [class*="userName"], [class*="user-name"]');
        return name ? renderedText(name).trim().slice(0, 40) : '';
    }

    function nonTextKind(el) {
        if (!el.querySelector('.message-section, [class*="message-section"], img, [class*="message-image"], ' +
            '[class*="file"], [class*="card"]')) {
            return '';
        }
        if (el.querySelector('img[class*="image"], [class*="image-message"], [class*="img-message"], ' +
            '[class*="message-image"]')) {
            return 'image';
        }
        if (el.querySelector('[class*="file-message"], [class*="message-file"], [class*="fileCard"], ' +
            '[class*="file-card"]')) {
            return 'file';
        }
        if (el.querySelector('[class*="card-message"], [class*="message-card"], [class*="interactive"]')) {
            return 'card';
        }
        if (el.querySelector('.message-section, [class*="message-section"]')) {
            return 'other';
        }
        return '';
    }

    function dateDividers(root) {
        return toArray(root.querySelectorAll('[class*="date-divider"], [class*="messageItem-divider"]'))
            .map(function (el) {
                return { y: el.getBoundingClientRect().top, text: renderedText(el).trim().slice(0, 32) };
            })
            .filter(function (d) { return d.text !== ''; })
            .sort(function (a, b) { return a.y - b.y; });
    }

    // djb2 with exclusive or over UTF-16 code units, unsigned 32 bits.
    function contentHash(s) {
        var h = 5381;
        for (var i = 0; i < s.length; i++) {
            h = (Math.imul(h, 33) ^ s.charCodeAt(i)) >>> 0;
        }
        return h;
    }

    function contentKey(direction, sender, text) {
        return 'fp:' + contentHash(direction + '|' + sender + '|' + norm(text)).toString(16);
    }

    function richKind(el) {
        var item = el.querySelector('.js-message-item');
        var c = classOf(el) + ' ' + classOf(item);
        if (/card-message/.test(c)) {
            return 'card';
        }
        if (/image-message/.test(c)) {
            return 'image';
        }
        if (/post-message/.test(c)) {
            return 'post';
        }
        if (/file-message/.test(c)) {
            return 'file';
        }
        if (/video-message/.test(c)) {
            return 'video';
        }
        return 'text';
    }

    function richOf(el) {
        var root = el.querySelector('.message-section-left') || el.querySelector('.message-section');
        if (!root) {
            return null;
        }
        var blocks = [];
        var paragraph = null;
        var count = 0;

        function closeParagraph() {
            if (paragraph && paragraph.spans.some(function (span) { return span.text.trim() !== ''; })) {
                blocks.push(paragraph);
            }
            paragraph = null;
        }

        function addText(text, context) {
            text = textForm(text).replace(/\u200B/g, '');
            if (text === '' || count > RICH_MAX_CHARS) {
                return;
            }
            count += text.length;
            if (!paragraph) {
                if (text.trim() === '') {
                    return;
                }
                paragraph = { t: 'p', spans: [] };
            }
            var last = paragraph.spans[paragraph.spans.length - 1];
            if (last && last.href === context.href && last.bold === context.bold) {
                last.text += text;
                return;
            }
            var span = { text: text };
            if (context.href !== undefined) {
                span.href = context.href;
            }
            if (context.bold !== undefined) {
                span.bold = context.bold;
            }
            paragraph.spans.push(span);
        }

        function addImage(src, w, h) {
            closeParagraph();
            var block = { t: 'img' };
            if (src) {
                block.src = src;
            }
            if (w) {
                block.w = w;
            }
            if (h) {
                block.h = h;
            }
            blocks.push(block);
        }

        function visitImage(img, context) {
            var cls = classOf(img) + ' ' + classOf(img.parentElement);
            if (/emoji/.test(cls)) {
                addText(img.getAttribute('alt'), context);
                return;
            }
            if (/--error/.test(cls) || img.closest('.loading-img')) {
                addImage('', 0, 0);
                return;
            }
            var src = img.currentSrc || img.src || '';
            if (img.complete && img.naturalWidth > 32 && !/^data:image\/svg/.test(src)) {
                addImage(src, img.naturalWidth, img.naturalHeight);
            } else if (!img.complete || !img.naturalWidth) {
                addImage('', 0, 0);
            }
        }

        function visit(node, context) {
            if (node.nodeType === Node.TEXT_NODE) {
                addText(node.data, context);
                return;
            }
            if (node.nodeType !== Node.ELEMENT_NODE) {
                return;
            }
            var special = node.matches(RICH_SPECIAL);
            if (special && node.matches(RICH_SKIP)) {
                return;
            }
            var tag = node.tagName;
            if (tag === 'BR') {
                closeParagraph();
                return;
            }
            if (tag === 'IMG') {
                visitImage(node, context);
                return;
            }
            if (tag === 'VIDEO') {
                closeParagraph();
                blocks.push({ t: 'video' });
                return;
            }
            if (special && node.matches('.messageFile_wrapper')) {
                closeParagraph();
                var name = node.querySelector('.messageFile_filename');
                var size = node.querySelector('.messageFile_fileSize');
                blocks.push({ t: 'file', text: cleanTitle(renderedText(name)), size: cleanTitle(renderedText(size)) });
                return;
            }
            if (special && node.matches(RICH_TITLE)) {
                closeParagraph();
                blocks.push({ t: 'title', text: cleanTitle(renderedText(node)) });
                return;
            }
            if (special && node.matches(RICH_BUTTON)) {
                closeParagraph();
                var link = node.matches('a[href]') ? node : node.querySelector('a[href]');
                var button = { t: 'btn', text: cleanTitle(renderedText(node)) };
                if (link) {
                    button.href = link.href;
                }
                blocks.push(button);
                return;
            }
            if (special && node.matches(RICH_PENDING_IMAGE) && !node.querySelector('img')) {
                addImage('', 0, 0);
                return;
            }
            var child = { href: context.href, bold: context.bold };
            if (tag === 'A' && node.getAttribute('href')) {
                child.href = node.href;
            }
            if (tag === 'B' || tag === 'STRONG' || /--bold/.test(classOf(node))) {
                child.bold = true;
            }
            var block = BLOCK_TAGS.test(tag) && !/markdown-link/.test(classOf(node));
            if (block) {
                closeParagraph();
            }
            for (var c = node.firstChild; c; c = c.nextSibling) {
                visit(c, child);
            }
            if (block) {
                closeParagraph();
            }
        }

        visit(root, {});
        closeParagraph();

        var quote;
        var quoted = el.querySelector('.referencePreviewTitle__message');
        if (quoted) {
            var quotedName = el.querySelector('.referencePreviewTitle__name');
            quote = cleanTitle((quotedName ? renderedText(quotedName) + '：' : '') + renderedText(quoted)).slice(0, 160);
        }
        if (blocks.length === 0 && quote === undefined) {
            return null;
        }
        var rich = { kind: richKind(el) };
        if (quote !== undefined) {
            rich.quote = quote;
        }
        rich.blocks = blocks;
        return rich;
    }

    function extractMessages() {
        var root = rightPaneRoot();
        var rows = outermost(toArray(root.querySelectorAll(ROW_SELECTOR)), root)
            .map(function (el) { return { el: el, r: el.getBoundingClientRect() }; })
            .sort(function (a, b) { return a.r.top - b.r.top; });
        var dividers = dateDividers(root);
        var pane = root.getBoundingClientRect();
        var seen = new Set();
        var repeats = new Map();
        var lastSender = '';
        var out = [];
        rows.forEach(function (row) {
            var el = row.el;
            var r = row.r;
            var cls = classOf(el);
            if (/a11y_feed_card|date-divider|messageItem-divider|welcome/i.test(cls) ||
                insideOf(el, '.a11y_feed_card_main')) {
                return;
            }
            var text = textOf(el);
            var kind = text !== '' ? 'text' : nonTextKind(el);
            if (text === '' && kind === '') {
                return;
            }
            var edited = false;
            var marker = /\s*[（(]?(已编辑|Edited)[）)]?$/;
            if (marker.test(text)) {
                edited = true;
                text = text.replace(marker, '');
            }
            var visible = r.bottom > pane.top - 80 && r.top < pane.bottom + 80 && r.height > 0;
            var inner = messageItemOf(el);
            var direction = directionOf(el, inner);
            var sender = senderOf(el);
            if (direction === 'self') {
                lastSender = '';
            } else if (sender !== '') {
                lastSender = sender;
            } else {
                sender = lastSender;
            }
            var key = el.id || (inner && inner.id) || el.getAttribute('data-message-id') || el.getAttribute('data-id');
            if (!key) {
                var base = contentKey(direction, sender, text);
                var n = repeats.get(base) || 0;
                repeats.set(base, n + 1);
                key = n === 0 ? base : base + '#' + n;
            }
            var seenKey = key + text.slice(0, 12);
            if (seen.has(seenKey)) {
                return;
            }
            seen.add(seenKey);
            var day = '';
            for (var i = 0; i < dividers.length && dividers[i].y <= r.y; i++) {
                day = dividers[i].text;
            }
            out.push({
                key: String(key),
                text: text,
                len: text.length,
                direction: direction,
                visible: visible,
                y: r.y,
                className: cls.slice(0, 120),
                sender: sender,
                kind: kind,
                edited: edited,
                day: day,
                rich: richOf(el)
            });
        });
        return out;
    }

    // ---- conversation list

    function cardsOf(candidate) {
        var cards = toArray(document.querySelectorAll(candidate.selector));
        if (candidate.excludePane) {
            cards = cards.filter(function (card) { return !insideOf(card, MESSAGE_PANE); });
        }
        if (candidate.minText) {
            cards = cards.filter(function (card) { return cleanTitle(renderedText(card)).length >= candidate.minText; });
        }
        return outermost(cards, null);
    }

    function feedCards() {
        for (var i = 0; i < FEED_CANDIDATES.length; i++) {
            var cards = cardsOf(FEED_CANDIDATES[i]);
            if (cards.length > 0) {
                return cards;
            }
        }
        return [];
    }

    function isStructured(card) {
        return card.classList.contains('a11y_feed_card_main') && card.children.length === 2 &&
            card.children[0].children.length > 0;
    }

    function ownText(node) {
        var s = '';
        for (var c = node.firstChild; c; c = c.nextSibling) {
            if (c.nodeType === Node.TEXT_NODE) {
                s += c.data;
            }
        }
        return cleanTitle(s);
    }

    function headerTitleNode(header) {
        var all = header.querySelectorAll('*');
        for (var i = 0; i < all.length; i++) {
            if (ownText(all[i]) !== '' && !all[i].closest('[class*="ud__tag"]')) {
                return all[i];
            }
        }
        return null;
    }

    function isNotTitleLine(line) {
        return NOT_TITLE_LINE.some(function (re) { return re.test(line); });
    }

    function cardTitle(card) {
        var named = card.querySelector(TITLE_SELECTOR);
        if (named) {
            var title = cleanTitle(renderedText(named));
            if (title !== '') {
                return title;
            }
        }
        if (isStructured(card)) {
            var node = headerTitleNode(card.children[0]);
            return node ? ownText(node) : '';
        }
        var lines = renderedText(card).split(/\r?\n/);
        for (var i = 0; i < lines.length; i++) {
            var line = lines[i].trim();
            if (line.length >= 2 && !isNotTitleLine(line)) {
                return cleanTitle(line);
            }
        }
        return '';
    }

    function selectedMark(el) {
        return /active|selected/i.test(classOf(el)) || el.getAttribute('aria-selected') === 'true';
    }

    function isCardSelected(card) {
        if (selectedMark(card)) {
            return true;
        }
        var parent = card.parentElement;
        if (!parent) {
            return false;
        }
        var wrapper = parent.closest('[class*="feed"], [class*="list-item"], [role="listitem"], [role="option"]') || parent;
        return selectedMark(wrapper);
    }

    function cardPreview(card, title) {
        var unread = 0;
        var preview;
        if (isStructured(card)) {
            var header = card.children[0];
            var body = card.children[1];
            var titleNode = headerTitleNode(header);
            preview = cleanTitle(renderedText(body)).slice(0, 200);
            var scope = (card.parentElement && card.parentElement.closest('.a11y_feed_card_item')) || card.parentElement || card;
            toArray(scope.querySelectorAll('*')).forEach(function (el) {
                if (el.children.length > 0 || el === titleNode || body.contains(el)) {
                    return;
                }
                var m = /^(\d{1,3})\+?$/.exec(renderedText(el).trim());
                if (m) {
                    unread = Math.max(unread, parseInt(m[1], 10));
                }
            });
            return { preview: preview, unread: unread };
        }
        var previewEl = card.querySelector('.feedMessagePreviewContent, .feedMessagePreview');
        if (previewEl) {
            preview = cleanTitle(renderedText(previewEl) || previewEl.textContent).slice(0, 200);
            var badge = card.querySelector('.larkc-badge-count');
            var number = badge ? /^\d+/.exec(renderedText(badge).trim()) : null;
            var n = number ? parseInt(number[0], 10) : 0;
            var marked = card.classList.contains('feedCard_hasNew') || !!card.querySelector('[class*="larkc-badge"]');
            return { preview: preview, unread: n > 0 ? n : (marked ? 1 : 0) };
        }
        renderedText(card).split(/\r?\n/).forEach(function (raw) {
            var line = raw.trim();
            if (line === '' || line === title) {
                return;
            }
            var count = /^(\d{1,3})\+?$/.exec(line);
            if (count) {
                unread = Math.max(unread, parseInt(count[1], 10));
                return;
            }
            if (isNotTitleLine(line) || DATE_LINE.test(line)) {
                return;
            }
            if (preview === undefined || line.length > preview.length) {
                preview = line;
            }
        });
        return { preview: preview === undefined ? undefined : preview.slice(0, 200), unread: unread };
    }

    function listConversations() {
        var out = [];
        feedCards().forEach(function (card, index) {
            var title = cardTitle(card);
            if (title === '') {
                return;
            }
            var p = cardPreview(card, title);
            out.push({ title: title, index: index, selected: isCardSelected(card), preview: p.preview, unread: p.unread });
        });
        return out;
    }

    function currentConversationTitle() {
        var cards = feedCards();
        var selectors = ['.chatWindow_chatName', '[class*="chatWindow_chatName"]', '[class*="chatName"]'];
        for (var i = 0; i < selectors.length; i++) {
            var names = toArray(document.querySelectorAll(selectors[i]));
            for (var j = 0; j < names.length; j++) {
                var el = names[j];
                if (el.closest('.a11y_feed_card_main') || cards.some(function (card) { return card.contains(el); })) {
                    continue;
                }
                var title = cleanTitle(renderedText(el));
                if (title !== '') {
                    return title;
                }
            }
        }
        var selected = listConversations().filter(function (item) { return item.selected; })[0];
        return selected ? selected.title : '';
    }

    function openConversation(titleOrIndex) {
        var cards = feedCards();
        var index = -1;
        if (typeof titleOrIndex === 'number' && isFinite(titleOrIndex)) {
            index = titleOrIndex | 0;
        } else {
            var want = cleanTitle(titleOrIndex);
            if (want !== '') {
                for (var i = 0; i < cards.length; i++) {
                    if (cardTitle(cards[i]) === want) {
                        index = i;
                        break;
                    }
                }
            }
        }
        if (index < 0 || index >= cards.length) {
            return { ok: false, error: 'not-found' };
        }
        try {
            cards[index].click();
        } catch (e) {
            return { ok: false, error: 'click-failed' };
        }
        return { ok: true, title: cardTitle(cards[index]), index: index };
    }

    function scrollFeedTo(offset) {
        var first = feedCards()[0] || document.querySelector('.a11y_feed_card_item, .feedCard');
        if (!first) {
            return false;
        }
        var list = scrollableAncestor(first.parentElement);
        if (!list) {
            return false;
        }
        list.scrollTop = offset;
        return list.scrollTop + list.clientHeight < list.scrollHeight - 1;
    }

    function scrollFeedTop() {
        scrollFeedTo(0);
        return true;
    }

    // ---- page actions

    function composer() {
        var root = rightPaneRoot();
        var candidates = root !== document.body ? toArray(root.querySelectorAll('[contenteditable="true"]')) : [];
        if (candidates.length === 0) {
            candidates = toArray(document.querySelectorAll('[contenteditable="true"]'));
        }
        var best = null;
        var bestBottom = -Infinity;
        candidates.forEach(function (c) {
            var bottom = c.getBoundingClientRect().bottom;
            if (bottom > bestBottom) {
                best = c;
                bestBottom = bottom;
            }
        });
        return best;
    }

    function composerTextLength() {
        var c = composer();
        return c ? renderedText(c).trim().length : -1;
    }

    function selectedText() {
        var selection = window.getSelection();
        if (!selection || selection.rangeCount === 0 || selection.isCollapsed) {
            return '';
        }
        var node = selection.anchorNode;
        var el = node && (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement);
        if (!el || el.closest('[contenteditable="true"]') || !el.closest(ROW_SELECTOR)) {
            return '';
        }
        return selection.toString().trim().slice(0, 20000);
    }

    function setComposerText(text) {
        var c = composer();
        if (!c) {
            return { ok: false, error: 'no-composer' };
        }
        if (renderedText(c).trim() !== '') {
            return { ok: false, error: 'composer-not-empty' };
        }
        c.focus();
        document.execCommand('insertText', false, textForm(text));
        var read = renderedText(c).trim();
        if (read !== textForm(text).trim()) {
            return { ok: false, error: 'write-failed', text: read };
        }
        return { ok: true, text: read };
    }

    function selfCount(text) {
        var t = norm(text);
        return extractMessages().filter(function (row) {
            return row.direction === 'self' && norm(row.text).indexOf(t) >= 0;
        }).length;
    }

    function sendText(text) {
        var c = composer();
        if (!c) {
            return { ok: false, error: 'no-composer' };
        }
        c.focus();
        document.execCommand('selectAll');
        document.execCommand('delete');
        document.execCommand('insertText', false, textForm(text));
        ['keydown', 'keyup'].forEach(function (type) {
            c.dispatchEvent(new KeyboardEvent(type, {
                key: 'Enter', code: 'Enter', keyCode: 13, which: 13, bubbles: true, cancelable: true
            }));
        });
        return { ok: true };
    }

    function imageSweepStep() {
        var pending = toArray(document.querySelectorAll('.js-message-item.im-image-message')).filter(function (row) {
            if (row.__wexoraSwept || row.querySelector('[class*="--error"], .forbidden-receive-image')) {
                return false;
            }
            var img = row.querySelector('.message-section-left img');
            return !(img && img.complete && img.naturalWidth > 32);
        });
        if (pending.length === 0) {
            return false;
        }
        var row = pending[pending.length - 1];
        row.__wexoraSwept = true;
        row.scrollIntoView({ block: 'center' });
        return true;
    }

    function scrollMessagesToBottom() {
        var rows = document.querySelectorAll('.js-message-item');
        if (rows.length === 0) {
            return true;
        }
        var last = rows[rows.length - 1];
        var list = scrollableAncestor(last.parentElement);
        if (list) {
            list.scrollTop = list.scrollHeight;
            return list.scrollTop + list.clientHeight >= list.scrollHeight - 4;
        }
        last.scrollIntoView({ block: 'end' });
        return last.getBoundingClientRect().bottom <= window.innerHeight + 4;
    }

    function imageData(src, maxSide) {
        try {
            var images = document.querySelectorAll('.js-message-item img, [class*="messageList"] img');
            var img = null;
            for (var i = 0; i < images.length; i++) {
                if ((images[i].currentSrc || images[i].src) === src) {
                    img = images[i];
                    break;
                }
            }
            if (!img || !img.complete || !img.naturalWidth) {
                return null;
            }
            var k = Math.min(1, maxSide / Math.max(img.naturalWidth, img.naturalHeight));
            var canvas = document.createElement('canvas');
            canvas.width = Math.max(1, Math.round(img.naturalWidth * k));
            canvas.height = Math.max(1, Math.round(img.naturalHeight * k));
            var context = canvas.getContext('2d');
            context.fillStyle = '#fff';
            context.fillRect(0, 0, canvas.width, canvas.height);
            context.drawImage(img, 0, 0, canvas.width, canvas.height);
            return canvas.toDataURL('image/jpeg', 0.88);
        } catch (e) {
            return null;
        }
    }

    function pageHints() {
        return {
            href: location.href,
            hasMessageList: !!document.querySelector(MESSAGE_LIST),
            hasFeed: FEED_CANDIDATES.slice(0, 4).some(function (c) { return !!document.querySelector(c.selector); }),
            hasComposer: !!composer()
        };
    }

    Object.defineProperty(window, '__feishuTransport', {
        value: {
            imageData: imageData,
            imageSweepStep: imageSweepStep,
            scrollMessagesToBottom: scrollMessagesToBottom,
            scrollFeedTop: scrollFeedTop,
            scrollFeedTo: scrollFeedTo,
            extractMessages: extractMessages,
            pageHints: pageHints,
            sendText: sendText,
            composerTextLength: composerTextLength,
            selectedText: selectedText,
            setComposerText: setComposerText,
            selfCount: selfCount,
            listConversations: listConversations,
            openConversation: openConversation,
            currentConversationTitle: currentConversationTitle
        },
        writable: false,
        configurable: false,
        enumerable: false
    });
})();
