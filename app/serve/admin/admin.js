// The administration page of ruvex serve. Everything it does goes through the service's API, the
// one its clients use; the only route of its own is GET /service/tasks. A device is asked only when
// a button asks it: no timer calls a printer.
'use strict';

const TEXTS = {
  bg: {
    title: 'фискални принтери', printers: 'Принтери', detect: 'Открий принтерите отново',
    detecting: 'Търсене на принтери…', tasks: 'Последни задачи', refresh: 'Обнови', time: 'Час',
    printer: 'Принтер', operation: 'Операция', taskId: 'Задача', outcome: 'Резултат', noTasks: 'Няма задачи.',
    settings: 'Настройки на услугата', familyModel: 'Семейство / модел', where: 'Порт / адрес',
    serial: 'Сериен номер', fiscalMemory: 'Номер на ФП',
    cash: 'Наличност в касата', amount: 'Сума', actStatus: 'Статус', actCash: 'Наличност', actXreport: 'X отчет',
    actDuplicate: 'Дубликат', actReset: 'Откажи отворен бон', actDeposit: 'Служебно внасяне',
    actWithdraw: 'Служебно изплащане', actZreport: 'Z отчет', zTitle: 'Z отчет — приключване на деня',
    zText: 'Z отчетът приключва фискалния ден на принтер „{0}“: отпечатва дневния отчет и нулира дневните суми. Не може да се отмени. Да продължи ли?',
    zConfirm: 'Да, приключи деня', cancel: 'Отказ', noPrinters: 'Няма открити принтери.',
    exposed: 'Внимание: услугата слуша на {0}, не само на този компютър. Всеки, който достигне този адрес по мрежата, може да печата и да пусне Z отчет. Препоръчва се 127.0.0.1.',
    loopbackOnly: 'само този компютър', reachable: 'достъпна от мрежата', listen: 'Адрес на услугата',
    origins: 'Разрешени уеб страници (CORS)', anyOrigin: 'всички (*)', privateNetwork: 'Частна мрежа (preflight)',
    yes: 'да', no: 'не', configured: 'Принтери от настройките', none: 'няма', served: 'Обслужвани принтери',
    retention: 'Пазене на задачите', keepAll: 'всички се пазят (дневникът само расте)', days: '{0} дни',
    deviceNumber: '(номерът на устройството)', ok: 'успешно', failed: 'грешка', queued: 'в опашката',
    queuedText: 'Задачата {0} още се изпълнява; резултатът ще се появи в списъка със задачи.',
    deviceTime: 'Час на устройството', receiptNo: 'Бон №', amountIs: 'Наличност',
    badAmount: 'Сумата трябва да е положително число с до два знака след десетичната точка, напр. 12.50.',
    notReady: 'Принтерите се търсят в момента; опитайте отново след малко.', notFound: 'Няма такъв принтер.',
    offline: 'Услугата не отговаря.', detectBusy: 'Търсенето не започна: вече тече търсене или има чакащи задачи.',
    info: 'инфо', printed: 'Отпечатан, бон № {0}', done: 'Изпълнена', cancelled: 'Анулиран',
    refused: 'Отказана', unknown: 'Неизвестен изход', enqueued: 'Чака', running: 'Изпълнява се',
    settled: 'изяснено след прекъсване',
    op_receipt: 'Касов бон', op_reversalreceipt: 'Сторно бон', op_invoice: 'Фактура',
    op_creditnote: 'Кредитно известие', op_xreport: 'X отчет', op_zreport: 'Z отчет',
    op_deposit: 'Служебно внасяне', op_withdraw: 'Служебно изплащане', op_datetime: 'Дата и час',
    op_duplicate: 'Дубликат', op_reset: 'Отказ на отворен бон', op_cash: 'Наличност', op_rawrequest: 'Директна команда',
    op_status: 'Статус',
  },
  en: {
    title: 'fiscal printers', printers: 'Printers', detect: 'Detect printers again', detecting: 'Detecting printers…',
    tasks: 'Last tasks', refresh: 'Refresh', time: 'Time', printer: 'Printer', operation: 'Operation',
    taskId: 'Task', outcome: 'Outcome', noTasks: 'No tasks.', settings: 'Service settings',
    familyModel: 'Family / model', where: 'Port / address',
    serial: 'Serial number', fiscalMemory: 'Fiscal memory no.', cash: 'Cash in the drawer', amount: 'Amount',
    actStatus: 'Status', actCash: 'Cash', actXreport: 'X report', actDuplicate: 'Duplicate',
    actReset: 'Cancel open receipt', actDeposit: 'Deposit cash', actWithdraw: 'Withdraw cash', actZreport: 'Z report',
    zTitle: 'Z report — closing the day',
    zText: 'The Z report closes the fiscal day on printer "{0}": it prints the daily report and zeroes the day\'s totals. It cannot be undone. Go on?',
    zConfirm: 'Yes, close the day', cancel: 'Cancel', noPrinters: 'No printers found.',
    exposed: 'Warning: the service listens on {0}, not on this computer only. Anyone who reaches this address over the network can print and run a Z report. 127.0.0.1 is recommended.',
    loopbackOnly: 'this computer only', reachable: 'reachable from the network', listen: 'Service address',
    origins: 'Allowed web pages (CORS)', anyOrigin: 'any (*)', privateNetwork: 'Private network (preflight)',
    yes: 'yes', no: 'no', configured: 'Printers in the settings', none: 'none', served: 'Printers served',
    retention: 'Task retention', keepAll: 'every task is kept (the journal only grows)', days: '{0} days',
    deviceNumber: '(its device number)', ok: 'ok', failed: 'failed', queued: 'queued',
    queuedText: 'Task {0} is still running; its outcome will show in the task list.',
    deviceTime: 'Device time', receiptNo: 'Receipt no.', amountIs: 'Cash',
    badAmount: 'The amount must be a positive number with at most two decimals, e.g. 12.50.',
    notReady: 'The printers are being detected; try again in a moment.', notFound: 'No such printer.',
    offline: 'The service does not answer.', detectBusy: 'Detection did not start: one is running or tasks are waiting.',
    info: 'info', printed: 'Printed, receipt no. {0}', done: 'Done', cancelled: 'Cancelled', refused: 'Refused',
    unknown: 'Outcome unknown', enqueued: 'Waiting', running: 'Running', settled: 'found out after an interruption',
    op_receipt: 'Receipt', op_reversalreceipt: 'Reversal receipt', op_invoice: 'Invoice', op_creditnote: 'Credit note',
    op_xreport: 'X report', op_zreport: 'Z report', op_deposit: 'Cash deposit', op_withdraw: 'Cash withdrawal',
    op_datetime: 'Date and time', op_duplicate: 'Duplicate', op_reset: 'Cancel open receipt', op_cash: 'Cash',
    op_rawrequest: 'Raw request', op_status: 'Status',
  },
};

// The conditions a shop must see at once: paper out, cover open, fiscal memory nearly full.
const MAJOR_CODES = new Set(['E301', 'E302', 'W201']);

// method, the path after /printers/{id}/, and whether the request carries an amount.
const ACTIONS = {
  status: { method: 'GET', path: 'status' },
  cash: { method: 'GET', path: 'cash' },
  xreport: { method: 'POST', path: 'xreport' },
  duplicate: { method: 'POST', path: 'duplicate' },
  reset: { method: 'POST', path: 'reset' },
  deposit: { method: 'POST', path: 'deposit', amount: true },
  withdraw: { method: 'POST', path: 'withdraw', amount: true },
  zreport: { method: 'POST', path: 'zreport', confirm: true },
};

const state = { lang: 'bg', printers: null, results: {}, cash: {}, service: null, tasks: [], detecting: false };

function t(key, ...args) {
  const text = TEXTS[state.lang][key] ?? TEXTS.bg[key] ?? key;
  return text.replace(/\{(\d)\}/g, (_, i) => String(args[Number(i)] ?? ''));
}

// An operation's name; one this page does not know by its API name.
function operationName(operation) {
  return TEXTS.bg['op_' + operation] === undefined ? operation : t('op_' + operation);
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function $(id) { return document.getElementById(id); }

// One request; never throws. json is null when the body is none.
async function call(method, path, body) {
  try {
    const response = await fetch(path, {
      method, cache: 'no-store', body,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    });
    const text = await response.text();
    let json = null;
    try { json = JSON.parse(text); } catch (e) { /* not JSON */ }
    return { status: response.status, text, json };
  } catch (e) {
    return { status: 0, text: '', json: null };
  }
}

// A problem-details answer as one line: its title and the reasons it gives.
function problemText(reply) {
  if (reply.status === 0) return t('offline');
  if (reply.status === 405) return t('notReady');
  if (reply.status === 404) return t('notFound');
  const body = reply.json || {};
  const reasons = Object.values(body.errors || {}).flat().join('; ');
  return [`HTTP ${reply.status}`, body.title, reasons].filter(Boolean).join(' · ');
}

function notice(text, error) {
  const box = $('notice');
  box.hidden = !text;
  box.textContent = text || '';
  box.classList.toggle('banner-err', Boolean(error));
}

// The amount exactly as the service wrote it: the page never does arithmetic on money.
function amountText(replyText) {
  const match = /"amount"\s*:\s*(-?\d+(?:\.\d+)?)/.exec(replyText);
  return match ? match[1] : '';
}

// ---- printers ----

async function loadPrinters() {
  const reply = await call('GET', '/printers');
  if (reply.status === 405) {
    // A detection runs (the service's start-up one, or another page's): look again shortly.
    setDetecting(true);
    setTimeout(loadPrinters, 1000);
    return;
  }
  setDetecting(false);
  if (reply.status !== 200 || !reply.json) {
    notice(problemText(reply), true);
    return;
  }
  state.printers = reply.json;
  renderPrinters();
  renderSettings();
  // The support section lists the same printers.
  document.dispatchEvent(new CustomEvent('printers-loaded'));
}

function setDetecting(on) {
  state.detecting = on;
  $('detecting').hidden = !on;
  $('detect').disabled = on;
  $('printers').classList.toggle('busy', on);
  for (const button of document.querySelectorAll('#printers button')) button.disabled = on;
}

async function detect() {
  notice('');
  setDetecting(true);
  const reply = await call('GET', '/service/detect');
  if (reply.status === 423) notice(t('detectBusy'), true);
  else if (reply.status !== 200) notice(problemText(reply), true);
  state.results = {};
  state.cash = {};
  await loadPrinters();
  loadTasks();
}

function describeUri(uri) {
  // "<driver>.<family>.<transport>://<address>"
  const match = /^([^:]*):\/\/(.*)$/.exec(uri || '');
  if (!match) return { family: '', where: uri || '' };
  const parts = match[1].split('.');
  const transport = (parts[parts.length - 1] || '').toUpperCase();
  return { family: parts.length > 2 ? parts[parts.length - 2] : '', where: `${transport} ${match[2]}` };
}

function renderPrinters() {
  const box = $('printers');
  box.replaceChildren();
  if (!state.printers) return;  // not loaded yet
  const ids = Object.keys(state.printers);
  if (!ids.length) box.append(el('p', 'muted', t('noPrinters')));
  for (const id of ids) {
    const info = state.printers[id];
    const card = $('printer-card').content.firstElementChild.cloneNode(true);
    card.dataset.printer = id;
    const uri = describeUri(info.uri);
    card.querySelector('.pid').textContent = id;
    card.querySelector('.maker').textContent = info.manufacturer;
    card.querySelector('.family').textContent = [uri.family, info.model].filter(Boolean).join(' / ');
    card.querySelector('.where').textContent = uri.where;
    card.querySelector('.serial').textContent = info.serialNumber;
    card.querySelector('.fpmem').textContent = info.fiscalMemorySerialNumber;
    for (const button of card.querySelectorAll('button[data-act]'))
      button.addEventListener('click', () => act(id, button.dataset.act));
    box.append(card);
  }
  translate(box);
  for (const id of ids) renderCard(id);
}

function cardOf(id) {
  for (const card of $('printers').children) if (card.dataset.printer === id) return card;
  return null;
}

function renderCard(id) {
  const card = cardOf(id);
  if (!card) return;
  card.querySelector('.cash').textContent = state.cash[id] || '—';
  const result = card.querySelector('.result');
  result.replaceChildren();
  const done = state.results[id];
  if (done) result.append(...renderResult(done));
}

function messageList(messages) {
  const list = el('ul', 'messages');
  for (const message of messages || []) {
    const type = ['error', 'warning', 'info'].includes(message.type) ? message.type : 'info';
    const item = el('li', `msg msg-${type}`);
    if (MAJOR_CODES.has(message.code)) item.classList.add('msg-major');
    item.append(el('span', 'code', message.code || t('info')), el('span', 'text', message.text));
    list.append(item);
  }
  return list;
}

// What an action's answer shows: a head line, the fields of the reply, its messages.
function renderResult(done) {
  const { action, reply, at, refusal } = done;
  const head = el('div', 'result-head');
  head.append(el('strong', '', operationName(action)), el('span', 'when', at.toLocaleTimeString(state.lang)));
  if (refusal) {  // refused on the page: nothing was sent
    head.append(el('span', 'badge badge-fail', t('failed')));
    return [head, el('div', 'facts-line', t(refusal))];
  }
  const body = reply.json;
  if (reply.status !== 200 || !body || typeof body !== 'object') {
    head.append(el('span', 'badge badge-fail', t('failed')));
    return [head, el('div', 'facts-line', problemText(reply))];
  }
  if (body.taskId !== undefined && body.ok === undefined) {
    head.append(el('span', 'badge badge-wait', t('queued')));
    return [head, el('div', 'facts-line', t('queuedText', body.taskId))];
  }
  head.append(el('span', body.ok ? 'badge badge-ok' : 'badge badge-fail', t(body.ok ? 'ok' : 'failed')));
  const parts = [head];
  const facts = [];
  // An unread clock comes as the zero date-time.
  const clock = body.deviceDateTime;
  if (clock && !clock.startsWith('0001-')) facts.push(`${t('deviceTime')}: ${clock.replace('T', ' ')}`);
  if (body.receiptNumber) facts.push(`${t('receiptNo')} ${body.receiptNumber}`);
  if (action === 'cash' && body.ok && amountText(reply.text)) facts.push(`${t('amountIs')}: ${amountText(reply.text)}`);
  if (facts.length) parts.push(el('div', 'facts-line', facts.join(' · ')));
  parts.push(messageList(body.messages));
  return parts;
}

// "12", "12.5", "12,50", "007": the amount as JSON number text, or null when it is none.
function amountJson(text) {
  const value = text.trim().replace(',', '.').replace(/^0+(?=\d)/, '');
  if (!/^\d{1,9}(\.\d{1,2})?$/.test(value) || !/[1-9]/.test(value)) return null;
  return value;
}

async function act(id, action) {
  const operation = ACTIONS[action];
  const card = cardOf(id);
  let body;
  if (operation.amount) {
    const amount = amountJson(card.querySelector('.amount-input').value);
    if (amount === null) {
      state.results[id] = { action, at: new Date(), refusal: 'badAmount' };
      renderCard(id);
      return;
    }
    body = `{"amount":${amount}}`;
  }
  if (operation.confirm && !(await confirmZ(id))) return;
  const buttons = card.querySelectorAll('button');
  for (const button of buttons) button.disabled = true;
  const reply = await call(operation.method, `/printers/${encodeURIComponent(id)}/${operation.path}`, body);
  for (const button of buttons) button.disabled = state.detecting;
  state.results[id] = { action, reply, at: new Date() };
  if (action === 'cash') {
    const amount = reply.json && reply.json.ok ? amountText(reply.text) : '';
    const error = reply.json && (reply.json.messages || []).find((m) => m.type === 'error');
    state.cash[id] = amount || (error ? [error.code, error.text].filter(Boolean).join(' ') : problemText(reply));
  }
  renderCard(id);
  // A status is a read outside the task queue: it changes no task, so it costs nothing more.
  if (action !== 'status') loadTasks();
}

function confirmZ(id) {
  const dialog = $('z-dialog');
  $('z-text').textContent = t('zText', id);
  return new Promise((resolve) => {
    const finish = (yes) => {
      $('z-ok').onclick = $('z-cancel').onclick = dialog.oncancel = null;
      dialog.close();
      resolve(yes);
    };
    $('z-ok').onclick = () => finish(true);
    $('z-cancel').onclick = () => finish(false);
    dialog.oncancel = (event) => { event.preventDefault(); finish(false); };
    dialog.showModal();
  });
}

// ---- tasks and settings ----

async function loadTasks() {
  const reply = await call('GET', '/service/tasks?limit=20');
  if (reply.status !== 200 || !reply.json) return;
  state.service = reply.json.service;
  state.tasks = reply.json.tasks || [];
  renderTasks();
  renderSettings();
}

function outcomeText(task) {
  const reason = task.reason ? [task.reason.code, task.reason.text].filter(Boolean).join(' ') : '';
  const outcome = task.outcome === 'printed' ? t('printed', task.receiptNumber) : t(task.outcome);
  const head = task.settled ? `${outcome} (${t('settled')})` : outcome;
  return reason ? `${head}: ${reason}` : head;
}

function renderTasks() {
  const rows = $('tasks').tBodies[0];
  rows.replaceChildren();
  for (const task of state.tasks) {
    const row = el('tr');
    row.dataset.task = task.taskId;
    row.append(el('td', 'mono', (task.time || '').replace('T', ' ')), el('td', 'mono', task.printer),
               el('td', '', operationName(task.operation)), el('td', 'mono', task.taskId),
               el('td', 'outcome outcome-' + task.outcome, outcomeText(task)));
    rows.append(row);
  }
  $('no-tasks').hidden = state.tasks.length > 0;
}

function renderSettings() {
  const service = state.service;
  const list = $('settings');
  list.replaceChildren();
  if (!service) return;
  const add = (label, value) => list.append(el('dt', '', t(label)), el('dd', '', value));
  add('listen', `${service.listen} (${t(service.loopback ? 'loopbackOnly' : 'reachable')})`);
  const origins = service.allowedOrigins || [];
  add('origins', origins.map((o) => (o === '*' ? t('anyOrigin') : o)).join(', ') || t('none'));
  add('privateNetwork', t(service.privateNetwork ? 'yes' : 'no'));
  const configured = (service.configuredPrinters || [])
    .map((p) => `${p.id || t('deviceNumber')}: ${p.family} ${p.address}`).join('; ');
  add('configured', configured || t('none'));
  add('served', Object.keys(state.printers || {}).join(', ') || t('none'));
  add('retention', service.taskRetentionDays > 0 ? t('days', service.taskRetentionDays) : t('keepAll'));

  const listen = $('listen');
  listen.textContent = service.listen;
  listen.classList.toggle('exposed', !service.loopback);
  // Once the clients are limited (setup.js), the network is no longer open to whoever reaches it.
  const limited = typeof clientsLimited === 'function' && clientsLimited();
  $('exposed').hidden = service.loopback || limited;
  $('exposed').textContent = service.loopback || limited ? '' : t('exposed', service.listen);
}

// ---- language ----

function translate(root) {
  for (const node of root.querySelectorAll('[data-t]')) node.textContent = t(node.dataset.t);
}

function setLanguage(lang) {
  state.lang = TEXTS[lang] ? lang : 'bg';
  try { localStorage.setItem('ruvex.lang', state.lang); } catch (e) { /* storage off: this page only */ }
  document.documentElement.lang = state.lang;
  $('lang-bg').setAttribute('aria-pressed', String(state.lang === 'bg'));
  $('lang-en').setAttribute('aria-pressed', String(state.lang === 'en'));
  translate(document);
  renderPrinters();
  setDetecting(state.detecting);
  renderTasks();
  renderSettings();
}

document.addEventListener('DOMContentLoaded', () => {
  let saved = 'bg';
  try { saved = localStorage.getItem('ruvex.lang') || 'bg'; } catch (e) { /* storage off */ }
  $('lang-bg').addEventListener('click', () => setLanguage('bg'));
  $('lang-en').addEventListener('click', () => setLanguage('en'));
  $('detect').addEventListener('click', detect);
  $('refresh-tasks').addEventListener('click', loadTasks);
  setLanguage(saved);
  loadPrinters();
  loadTasks();
});
