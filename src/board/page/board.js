// The station board's page. Every text from the station (unit ids, station
// names, slot names, messages, profile paths) goes into the page as text:
// elements are built here and filled with textContent, never from markup.
'use strict';

(() => {
  const SVG = 'http://www.w3.org/2000/svg';

  // Each state has a word and a symbol as well as its colour.
  const STATES = {
    waiting: { word: 'Waiting', hint: 'Put in a module', icon: 'waiting' },
    writing: { word: 'Writing', hint: 'Leave the module in', icon: 'writing' },
    verifying: { word: 'Verifying', hint: 'Leave the module in', icon: 'verifying' },
    passed: { word: 'Passed', hint: 'Take the module out', icon: 'passed' },
    differs: { word: 'Differs', hint: 'Take the module out', icon: 'differs' },
    failed: { word: 'Failed', hint: 'Take the module out', icon: 'failed' },
    'taken-out': { word: 'Taken out', hint: 'Put in the next module', icon: 'out' },
    interrupted: { word: 'Interrupted', hint: '', icon: 'interrupted' },
  };

  const ICONS = {
    passed: 'M4.5 12.5l5 5L19.5 7',
    failed: 'M6.5 6.5l11 11M17.5 6.5l-11 11',
    differs: 'M5 9.5h14M5 14.5h14M15.5 4.5l-7 15',
    writing: 'M12 3.5v11M7.5 10l4.5 4.5 4.5-4.5M5 20h14',
    verifying: 'M15.5 10a5.5 5.5 0 1 1-11 0a5.5 5.5 0 1 1 11 0M14 14l6 6',
    waiting: 'M7 3.5h10M7 20.5h10M8 3.5c0 5 8 5.5 8 8.5s-8 3.5-8 8.5M16 3.5c0 5-8 5.5-8 8.5s8 3.5 8 8.5',
    out: 'M12 20.5V8.5M7.5 13l4.5-4.5 4.5 4.5M5 3.5h14',
    interrupted: 'M9 5.5v13M15 5.5v13',
    live: 'M4 12h3l2.5-6 5 12 2.5-6h3',
    lost: 'M9 15l6-6M7.5 11.5l-2 2a3.5 3.5 0 0 0 5 5l2-2M16.5 12.5l2-2a3.5 3.5 0 0 0-5-5l-2 2',
  };

  const board = {
    info: null,
    fixture: null,
    clockOffsetMs: 0, // the station's clock minus this one's
    socket: null,
    retryMs: 500,
    live: false,
    wasLive: false,
    recordsStale: true,
    recordsTimer: 0,
    records: [], // shown, newest first
    next: null, // where the next older page begins, if there is one
    depth: 0, // records the user asked to see: more than the first page once they open older ones
    listQuery: {},
    listGeneration: 0, // a page that arrives for a list since replaced is dropped
  };

  // --- building the page ----------------------------------------------------

  function el(tag, attributes, ...children) {
    const element = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (value === undefined || value === null || value === false) continue;
      if (name === 'class') element.className = value;
      else element.setAttribute(name, String(value));
    }
    for (const child of children.flat()) {
      if (child === undefined || child === null || child === false) continue;
      element.append(child); // a string becomes a text node
    }
    return element;
  }

  function svg(tag, attributes, ...children) {
    const element = document.createElementNS(SVG, tag);
    for (const [name, value] of Object.entries(attributes || {})) element.setAttribute(name, String(value));
    for (const child of children.flat()) {
      if (child === undefined || child === null) continue;
      element.append(child);
    }
    return element;
  }

  function icon(name, extraClass) {
    return svg('svg', { class: 'icon ' + (extraClass || ''), viewBox: '0 0 24 24', 'aria-hidden': 'true' },
      svg('path', { d: ICONS[name], fill: 'none', stroke: 'currentColor', 'stroke-width': '2.6',
        'stroke-linecap': 'round', 'stroke-linejoin': 'round' }));
  }

  function $(id) {
    return document.getElementById(id);
  }

  function stateOf(name) {
    return STATES[name] || { word: String(name), hint: '', icon: 'waiting' };
  }

  // A status as a word with its symbol, coloured: never by colour alone.
  function badge(state) {
    const info = stateOf(state);
    return el('span', { class: 'badge state-' + state }, icon(info.icon), el('span', {}, info.word));
  }

  // --- times and numbers -----------------------------------------------------

  const pad = (n) => String(n).padStart(2, '0');

  function clockText(ms) {
    const d = new Date(ms);
    return `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
  }

  function dateTimeText(ms) {
    const d = new Date(ms);
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${clockText(ms)}`;
  }

  function durationText(ms) {
    return ms >= 1000 ? `${(ms / 1000).toFixed(1)} s` : `${Math.round(ms)} ms`;
  }

  function elapsedText(ms) {
    const seconds = Math.max(0, Math.floor(ms / 1000));
    if (seconds < 60) return `${seconds} s`;
    const minutes = Math.floor(seconds / 60);
    if (minutes < 60) return `${minutes} min ${pad(seconds % 60)} s`;
    return `${Math.floor(minutes / 60)} h ${pad(minutes % 60)} min`;
  }

  function yieldText(value) {
    return value === null || value === undefined ? '–' : `${Math.round(value * 1000) / 10} %`;
  }

  function stationNow() {
    return Date.now() + board.clockOffsetMs;
  }

  // --- the fixture -------------------------------------------------------------

  function timeLine(slot) {
    if (['passed', 'differs', 'failed'].includes(slot.state))
      return `${durationText(slot.durationMs)} · at ${clockText(slot.sinceMs)}`;
    return `for ${elapsedText(stationNow() - slot.sinceMs)}`;
  }

  function countLine(counts, extraClass) {
    return el('div', { class: 'counts ' + (extraClass || '') },
      el('span', { class: 'count-passed' }, icon('passed'), el('b', {}, String(counts.passed)), ' passed'),
      el('span', { class: 'count-failed' }, icon('failed'), el('b', {}, String(counts.failed)), ' failed'),
      el('span', { class: 'count-yield' }, 'yield ', el('b', {}, yieldText(counts.yield))));
  }

  function tile(slot) {
    const info = stateOf(slot.state);
    const progress = slot.state === 'writing' && slot.registers > 0
      ? el('div', { class: 'progress', role: 'progressbar', 'aria-valuemin': 0, 'aria-valuemax': slot.registers,
        'aria-valuenow': slot.register }, el('div', { class: 'progress-bar' }))
      : null;
    if (progress) progress.firstChild.style.width = `${(100 * slot.register) / slot.registers}%`;
    // What a waiting slot waits for is its instruction, and so is a gone
    // adapter's notice: the usual one would contradict them.
    const hint = slot.notice || (slot.state === 'waiting' && slot.reason) ? '' : info.hint;
    return el('article', { class: 'tile state-' + slot.state, 'data-slot': slot.position, 'data-state': slot.state },
      el('header', { class: 'tile-head' },
        el('span', { class: 'slot-number' }, String(slot.position)),
        el('span', { class: 'slot-name', title: slot.name }, slot.name)),
      el('div', { class: 'tile-state' }, icon(info.icon, 'state-icon'), el('span', { class: 'state-word' }, info.word),
        el('span', { class: 'time' }, timeLine(slot))),
      progress ? el('p', { class: 'progress-text' }, `register ${slot.register} of ${slot.registers}`) : null,
      progress,
      slot.reason ? el('p', { class: 'reason' }, slot.reason) : null,
      slot.notice ? el('p', { class: 'notice', role: 'status' }, slot.notice) : null,
      el('p', { class: 'unit' }, el('span', { class: 'label' }, 'Unit '),
        el('span', { class: 'unit-id' }, slot.unit || '–')),
      hint ? el('p', { class: 'hint' }, hint) : null,
      countLine(slot, 'tile-counts'));
  }

  // The tiles share the height left under the header: as many columns as
  // make their type the largest, so that sixteen slots fit one screen.
  const TILE_EMS = { width: 17, height: 12, widest: 30, tallest: 16 }; // a tile's size in its own type
  // px; at the smallest, a tile's smallest words (0.75 em) are 10 px.
  const TILE_TYPE = { smallest: 13.4, largest: 24 };

  function tileGrid(count, width, height, gap) {
    let best = { columns: 1, type: 0, cellHeight: height };
    for (let columns = 1; columns <= count; ++columns) {
      const rows = Math.ceil(count / columns);
      const cellWidth = (width - gap * (columns - 1)) / columns;
      const cellHeight = (height - gap * (rows - 1)) / rows;
      const type = Math.min(cellWidth / TILE_EMS.width, cellHeight / TILE_EMS.height, TILE_TYPE.largest);
      if (type > best.type + 0.01) best = { columns, type, cellHeight };
    }
    return best;
  }

  function layoutTiles() {
    const tiles = $('tiles');
    const count = tiles.children.length;
    if (!count || $('fixture-view').hidden) return;
    const gap = parseFloat(getComputedStyle(tiles).columnGap) || 0;
    const top = tiles.getBoundingClientRect().top + window.scrollY;
    const grid = tileGrid(count, tiles.clientWidth, window.innerHeight - top - gap, gap); // a gap's room below
    const type = Math.max(grid.type, TILE_TYPE.smallest);
    tiles.style.setProperty('--columns', grid.columns);
    tiles.style.setProperty('--tile-type', `${type}px`);
    // Few tiles on a large screen keep to their size rather than fill it.
    const height = Math.min(Math.max(grid.cellHeight, TILE_EMS.height * type), TILE_EMS.tallest * type);
    tiles.style.setProperty('--tile-height', `${height}px`);
    tiles.style.setProperty('--tile-width', `${TILE_EMS.widest * type}px`);
    fitTiles(tiles, type);
  }

  // A tile whose words need more room than it has (a long reason) drops its
  // hint, then takes a smaller type of its own, step by step, rather than
  // spilling over: never below what its smallest words can be read in.
  function fitTiles(tiles, type) {
    const crowded = () => Array.from(tiles.children).filter((tile) => tile.scrollHeight > tile.clientHeight + 1);
    for (const tile of tiles.children) tile.classList.remove('crowded');
    for (const tile of crowded()) tile.classList.add('crowded');
    for (let scale = 0.95; type * scale >= TILE_TYPE.smallest; scale -= 0.05) {
      const still = crowded();
      if (!still.length) break;
      for (const tile of still) tile.style.fontSize = `${type * scale}px`;
    }
  }

  function renderFixture() {
    const fixture = board.fixture;
    if (!fixture) return;
    showName(fixture.station);
    const profile = fixture.profile || {};
    $('profile').replaceChildren(
      el('span', { class: 'label' }, 'Profile '),
      el('span', { class: 'profile-name' }, profile.name || '–'),
      profile.sha256 ? el('span', { class: 'profile-sha' }, `SHA-256 ${profile.sha256}`) : null);
    $('totals').replaceChildren(countLine(fixture.totals, 'total-counts'));
    $('tiles').replaceChildren(...fixture.slots.map(tile));
    layoutTiles();
    $('recent').replaceChildren(...fixture.recent.map((result) =>
      el('tr', { 'data-state': result.state },
        el('td', {}, clockText(result.finishedMs)),
        el('td', {}, `${result.position} · `, el('span', { class: 'slot-name' }, result.slot)),
        el('td', { class: 'unit-id' }, result.unit || '–'),
        el('td', {}, badge(result.state)),
        el('td', { class: 'reason-cell' }, result.reason),
        el('td', {}, durationText(result.durationMs)))));
    if (!fixture.recent.length)
      $('recent').append(el('tr', {}, el('td', { colspan: 6, class: 'empty' }, 'No module has finished yet.')));
  }

  // The station's name, or on a board of records alone the store's.
  function showName(station) {
    const name = station ? `Station ${station}` : board.info && board.info.store ? `Records of ${board.info.store}` : '';
    $('station').textContent = name;
    document.title = name ? `${name} · Station board` : 'Station board';
  }

  function takeFixture(fixture) {
    board.fixture = fixture;
    board.clockOffsetMs = fixture.takenMs - Date.now();
    renderFixture();
  }

  // --- the first-pass yield of today and of the last hour --------------------------

  function yieldFigure(name, word, stretch) {
    const units = stretch.units;
    return el('span', { class: 'yield-' + name }, `${word} `,
      el('b', {}, yieldText(stretch.first_pass_yield)), // none without units
      el('span', { class: 'yield-units' }, ` of ${units} ${units === 1 ? 'unit' : 'units'}`));
  }

  async function loadYields() {
    if (!board.info || !board.info.records) return;
    const figures = $('yields');
    figures.hidden = false;
    try {
      const yields = await getJson('/api/yield');
      figures.replaceChildren(el('span', { class: 'label' }, 'First-pass yield'),
        yieldFigure('today', 'today', yields.today), yieldFigure('hour', 'last hour', yields.last_hour));
    } catch (error) {
      figures.replaceChildren(el('span', { class: 'label' }, 'First-pass yield: '), error.message);
    }
  }

  // --- the records ---------------------------------------------------------------

  function filterValues() {
    const form = $('filters');
    const values = {};
    for (const name of ['since', 'until']) {
      const text = form.elements[name].value;
      if (text) values[name] = new Date(text).toISOString();
    }
    for (const name of ['station', 'status', 'unit']) {
      const text = form.elements[name].value.trim();
      if (text) values[name] = text;
    }
    return values;
  }

  function query(values) {
    return new URLSearchParams(values).toString();
  }

  async function getJson(url) {
    const response = await fetch(url, { cache: 'no-store' });
    const body = await response.json().catch(() => ({}));
    if (!response.ok) throw new Error(body.error || `the station answered ${response.status}`);
    return body;
  }

  function showRecordsMessage(text) {
    const message = $('records-message');
    message.textContent = text || '';
    message.hidden = !text;
  }

  function recordsUrl(values) {
    return '/api/records?' + query(values);
  }

  // A refresh of the same filters goes as deep as the user went, so records
  // stored meanwhile never take back the older pages they opened.
  async function loadRecords() {
    board.recordsStale = false;
    const generation = ++board.listGeneration;
    const values = filterValues();
    if (query(values) !== query(board.listQuery)) board.depth = 0;
    const by = $('filters').elements.by.value;
    $('csv').href = '/api/records.csv?' + query(values);
    const summaryValues = {};
    for (const name of ['since', 'until', 'station']) if (values[name]) summaryValues[name] = values[name];
    try {
      const [first, summary] = await Promise.all([
        getJson(recordsUrl(values)),
        getJson('/api/summary?' + query({ ...summaryValues, by })),
      ]);
      let page = first;
      let records = newestFirst(page);
      while (records.length < board.depth && page.more && generation === board.listGeneration) {
        page = await getJson(recordsUrl({ ...values, before: page.next }));
        records = records.concat(newestFirst(page));
      }
      if (generation !== board.listGeneration) return;
      showRecordsMessage('');
      board.listQuery = values;
      showRecords(records, page);
      renderChart(summary);
      // Per station over the chart's time, which the board chose where the form did not.
      const stations = await getJson('/api/summary?' + query({ ...summaryValues, since: summary.since,
        until: summary.until, by: 'station' }));
      if (generation === board.listGeneration) showStations(stations);
    } catch (error) {
      if (generation === board.listGeneration) showRecordsMessage(error.message);
    }
  }

  // The page after the last one shown, from where it ended in the start index.
  async function loadOlderRecords() {
    board.depth = board.records.length + 1; // a refresh under way reads it and goes on
    const generation = board.listGeneration;
    try {
      const page = await getJson(recordsUrl({ ...board.listQuery, before: board.next }));
      if (generation === board.listGeneration) showRecords(board.records.concat(newestFirst(page)), page);
    } catch (error) {
      if (generation === board.listGeneration) showRecordsMessage(error.message);
    }
  }

  function newestFirst(page) {
    return page.records.slice().reverse();
  }

  // records: newest first; lastPage: the last page they came from.
  function showRecords(records, lastPage) {
    board.records = records;
    board.next = lastPage.next;
    $('records-count').textContent = records.length === 0 ? 'No records match.'
      : lastPage.more ? `The newest ${records.length} records that match.` : `${records.length} records match.`;
    $('older').hidden = !lastPage.more;
    $('records').replaceChildren(...records.map((record) => {
      const button = el('button', { type: 'button', class: 'registers-button', 'aria-expanded': 'false' },
        'Show registers');
      button.addEventListener('click', () => toggleRegisters(button, record.record_id));
      return el('tr', { 'data-record': record.record_id, 'data-state': record.status },
        el('td', {}, dateTimeText(Date.parse(record.started))),
        el('td', { class: 'station-cell' }, record.station),
        el('td', { class: 'slot-name' }, record.slot),
        el('td', { class: 'unit-id' }, record.unit_id || '–'),
        el('td', {}, badge(record.status)),
        el('td', {}, durationText(record.duration_ms)),
        el('td', { class: 'message-cell' }, record.message),
        el('td', {}, button));
    }));
  }

  function showStations(summary) {
    $('stations-span').textContent =
      `From ${dateTimeText(Date.parse(summary.since))} to ${dateTimeText(Date.parse(summary.until))}`;
    const rows = summary.rows.map((row) => el('tr', { 'data-station': row.group },
      el('th', { scope: 'row' }, row.group),
      el('td', {}, String(row.units)), el('td', {}, String(row.passed)), el('td', {}, String(row.failed)),
      el('td', { class: 'yield-cell' }, yieldText(row.first_pass_yield)), el('td', {}, String(row.records)),
      el('td', {}, durationText(row.median_ms)), el('td', {}, durationText(row.slowest_ms))));
    $('stations').replaceChildren(...rows);
    if (!rows.length) $('stations').append(el('tr', {}, el('td', { colspan: 8, class: 'empty' }, 'No records in this range.')));
  }

  async function toggleRegisters(button, id) {
    const row = button.closest('tr');
    const open = row.nextElementSibling && row.nextElementSibling.classList.contains('registers-row');
    if (open) {
      row.nextElementSibling.remove();
      button.textContent = 'Show registers';
      button.setAttribute('aria-expanded', 'false');
      return;
    }
    const cell = el('td', { colspan: 8 }, 'Loading…');
    row.after(el('tr', { class: 'registers-row' }, cell));
    button.textContent = 'Hide registers';
    button.setAttribute('aria-expanded', 'true');
    try {
      const record = await getJson('/api/records/' + encodeURIComponent(id));
      const value = (v) => (v === null ? '–' : String(v));
      cell.replaceChildren(el('table', { class: 'grid registers' },
        el('thead', {}, el('tr', {}, ['Register', 'Address', 'Expected', 'Before', 'After', 'Attempts', 'Result']
          .map((heading) => el('th', {}, heading)))),
        el('tbody', {}, record.registers.map((r) => el('tr', {},
          el('td', {}, r.name), el('td', {}, r.address), el('td', {}, value(r.expected)),
          el('td', {}, value(r.before)), el('td', {}, value(r.after)), el('td', {}, String(r.attempts)),
          el('td', {}, r.result))))));
    } catch (error) {
      cell.textContent = error.message;
    }
  }

  // Units as bars, first-pass yield as a line with dots: told apart by shape and legend, not by colour.
  function renderChart(summary) {
    const rows = summary.rows;
    $('chart-title').textContent = `Units and first-pass yield per ${summary.by}`;
    $('chart-span').textContent =
      `From ${dateTimeText(Date.parse(summary.since))} to ${dateTimeText(Date.parse(summary.until))}`;
    const chart = $('chart');
    if (!rows.length) {
      chart.replaceChildren(el('p', { class: 'empty' }, 'No records in this range.'));
      return;
    }
    const width = 1000, height = 320;
    const left = 56, right = 64, top = 20, bottom = 56;
    const plotWidth = width - left - right, plotHeight = height - top - bottom;
    const maxUnits = Math.max(1, ...rows.map((r) => r.units));
    const step = Math.max(1, Math.ceil(maxUnits / 5));
    const axisMax = step * Math.ceil(maxUnits / step);
    const band = plotWidth / rows.length;
    const barWidth = Math.max(2, Math.min(64, band * 0.6));
    const x = (i) => left + band * i + band / 2;
    const yUnits = (n) => top + plotHeight - (plotHeight * n) / axisMax;
    const yYield = (f) => top + plotHeight - plotHeight * f;
    const parts = [];
    for (let n = 0; n <= axisMax; n += step) {
      parts.push(svg('line', { class: 'gridline', x1: left, x2: width - right, y1: yUnits(n), y2: yUnits(n) }));
      parts.push(svg('text', { class: 'axis-label', x: left - 8, y: yUnits(n) + 5, 'text-anchor': 'end' }, String(n)));
    }
    for (const f of [0, 0.5, 1])
      parts.push(svg('text', { class: 'axis-label', x: width - right + 8, y: yYield(f) + 5 }, `${f * 100} %`));
    const labelEvery = Math.ceil(rows.length / 10);
    rows.forEach((row, i) => {
      const y = yUnits(row.units);
      parts.push(svg('rect', { class: 'bar', x: x(i) - barWidth / 2, y, width: barWidth, height: top + plotHeight - y },
        svg('title', {}, `${row.group}: ${row.units} units, ${row.passed} passed, ${row.failed} failed, ` +
          `first-pass yield ${yieldText(row.first_pass_yield)}`)));
      if (i % labelEvery === 0) {
        const label = summary.by === 'hour' ? row.group.slice(5) : row.group;
        parts.push(svg('text', { class: 'axis-label', x: x(i), y: height - bottom + 22, 'text-anchor': 'middle' }, label));
      }
    });
    const points = rows.map((row, i) => `${x(i)},${yYield(row.first_pass_yield)}`).join(' ');
    parts.push(svg('polyline', { class: 'yield-line', points }));
    rows.forEach((row, i) => parts.push(svg('circle', { class: 'yield-dot', cx: x(i), cy: yYield(row.first_pass_yield), r: 5 })));
    parts.push(svg('line', { class: 'axis', x1: left, x2: width - right, y1: top + plotHeight, y2: top + plotHeight }));
    const legendY = height - 12;
    parts.push(svg('rect', { class: 'bar', x: left, y: legendY - 12, width: 16, height: 14 }));
    parts.push(svg('text', { class: 'legend', x: left + 24, y: legendY }, 'units (left scale)'));
    parts.push(svg('line', { class: 'yield-line', x1: left + 220, x2: left + 252, y1: legendY - 5, y2: legendY - 5 }));
    parts.push(svg('circle', { class: 'yield-dot', cx: left + 236, cy: legendY - 5, r: 5 }));
    parts.push(svg('text', { class: 'legend', x: left + 262, y: legendY }, 'first-pass yield (right scale)'));
    chart.replaceChildren(svg('svg', { class: 'chart-svg', viewBox: `0 0 ${width} ${height}`, role: 'img',
      'aria-label': $('chart-title').textContent }, parts));
  }

  function recordsChanged() {
    if ($('records-view').hidden) {
      board.recordsStale = true;
      return;
    }
    clearTimeout(board.recordsTimer);
    board.recordsTimer = setTimeout(loadRecords, 200);
  }

  // --- views, connection -------------------------------------------------------

  function showView() {
    const info = board.info;
    if (!info) return;
    let view = location.hash === '#records' ? 'records' : 'fixture';
    if (view === 'fixture' && !info.fixture) view = 'records';
    if (view === 'records' && !info.records) view = 'fixture';
    $('fixture-view').hidden = view !== 'fixture';
    $('records-view').hidden = view !== 'records';
    $('tab-fixture').hidden = !(info.fixture && info.records);
    $('tab-records').hidden = !(info.fixture && info.records);
    for (const tab of ['fixture', 'records'])
      $('tab-' + tab).classList.toggle('current', tab === view);
    if (view === 'records' && board.recordsStale) loadRecords();
    layoutTiles();
  }

  // state: 'connecting' at first, then 'live' or 'lost'.
  function showConnection(state, reason) {
    const live = state === 'live';
    board.live = live;
    document.body.classList.toggle('offline', state === 'lost');
    const word = { connecting: 'Connecting…', live: 'Live', lost: 'Reconnecting…' }[state];
    $('connection').replaceChildren(
      el('span', { class: 'connection-state is-' + state }, icon(live ? 'live' : 'lost'), el('span', {}, word)));
    const banner = $('banner');
    banner.hidden = state !== 'lost';
    banner.textContent = state !== 'lost' ? '' : `The connection to the station is lost${reason ? ` (${reason})` : ''}; ` +
      'this page reconnects by itself. What it shows may be out of date.';
  }

  async function connect() {
    try {
      board.info = await getJson('/api/info');
    } catch (error) {
      retry('the station does not answer');
      return;
    }
    showView();
    showName(board.info.station);
    loadYields();
    const socket = new WebSocket(`ws://${location.host}/events`);
    board.socket = socket;
    socket.addEventListener('open', () => {
      board.retryMs = 500;
      // Records stored while the page was away are fetched again.
      if (board.info.records && board.wasLive) recordsChanged();
      board.wasLive = true;
      showConnection('live');
    });
    socket.addEventListener('message', (event) => {
      const message = JSON.parse(event.data);
      if (message.type === 'fixture') takeFixture(message.fixture);
      else if (message.type === 'records') {
        recordsChanged();
        loadYields();
      }
    });
    socket.addEventListener('close', (event) => {
      if (board.socket === socket) retry(event.reason);
    });
  }

  function retry(reason) {
    board.socket = null;
    showConnection('lost', reason);
    setTimeout(connect, board.retryMs);
    board.retryMs = Math.min(board.retryMs * 2, 4000);
  }

  function start() {
    $('filters').addEventListener('submit', (event) => {
      event.preventDefault();
      loadRecords();
    });
    $('filters').addEventListener('change', () => loadRecords());
    $('older').addEventListener('click', loadOlderRecords);
    window.addEventListener('hashchange', showView);
    // The tiles take the height left under the bars above them, whatever changes either.
    window.addEventListener('resize', layoutTiles);
    const above = new ResizeObserver(layoutTiles);
    for (const bar of document.querySelectorAll('.top, .summary-bar')) above.observe(bar);
    // The times on the tiles go on while nothing changes, and the last hour moves.
    setInterval(() => {
      if (board.live && !$('fixture-view').hidden) renderFixture();
    }, 1000);
    setInterval(() => {
      if (board.live) loadYields();
    }, 60000);
    showConnection('connecting');
    connect();
  }

  start();
})();
