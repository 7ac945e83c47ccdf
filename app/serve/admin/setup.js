// Setting the service up from its page: printers, detection, web access and who may call the
// service. Each button is one call of a /service route; afterwards the page reads what changed.
// Uses the helpers of admin.js (call, t, el, $, messageList, problemText, loadPrinters, loadTasks).
'use strict';

Object.assign(TEXTS.bg, {
  setupTitle: 'Настройка', addPrinter: 'Добавяне на принтер', newId: 'Име (id)', newFamily: 'Семейство',
  linkTcp: 'Мрежа (TCP)', linkCom: 'Сериен порт', newHost: 'Адрес', newPort: 'Порт',
  newLanPass: 'LAN парола (Tremol)', newCom: 'Порт', newBaud: 'Скорост', tryPrinter: 'Опитай',
  savePrinter: 'Запази', configuredTitle: 'Принтери в настройките', noConfigured: 'Няма.', remove: 'Премахни',
  detectionTitle: 'Откриване на принтери', autoDetect: 'Търсене по серийните портове', toggle: 'Превключи',
  on: 'включено', off: 'изключено', excludePorts: 'Пропускани портове',
  detectTimeout: 'Време за търсене (секунди)', save: 'Запази', webTitle: 'Уеб страници (CORS)',
  webOrigins: 'Разрешени произходи, по един на ред (* — всички)',
  webPrivate: 'Отговаря на preflight за частна мрежа', accessTitle: 'Кой може да ползва услугата',
  allowedClients: 'Разрешени адреси и мрежи (напр. 192.168.1.20, 192.168.1.0/28)',
  apiKey: 'Ключ (ServeApiKey) — празно: без промяна', apiKeyRemove: 'Премахни ключа',
  accessLocalOnly: 'Променя се само от този компютър (127.0.0.1 или ::1).',
  accessOpen: 'Всеки, който достигне услугата, може да я ползва (няма списък с адреси, няма ключ).',
  accessRestricted: 'Разрешени: 127.0.0.1, ::1{0}{1}.', accessKey: ' и всеки с ключа',
  saved: 'Запазено.', savedNext: 'Запазено; важи от следващото търсене („Открий принтерите отново“).',
  badTimeout: 'Не е запазено: времето е цяло число секунди от 1 до 86400.', needId: 'Въведете име (id) на принтера.', needAddress: 'Въведете адрес и порт.',
  needCom: 'Въведете сериен порт.', tryOk: 'Принтерът отговаря', tryFailed: 'Принтерът не отговаря както трябва',
  addedServed: 'Принтерът „{0}“ е добавен и се обслужва.',
  addedNotServed: 'Принтерът „{0}“ е записан, но още не се обслужва: {1}',
  removed: 'Принтерът „{0}“ е премахнат.', confirmRemove: 'Да се премахне ли принтер „{0}“ от настройките?',
});
Object.assign(TEXTS.en, {
  setupTitle: 'Set-up', addPrinter: 'Add a printer', newId: 'Name (id)', newFamily: 'Family',
  linkTcp: 'Network (TCP)', linkCom: 'Serial port', newHost: 'Address', newPort: 'Port',
  newLanPass: 'LAN password (Tremol)', newCom: 'Port', newBaud: 'Speed', tryPrinter: 'Try',
  savePrinter: 'Save', configuredTitle: 'Printers in the settings', noConfigured: 'None.', remove: 'Remove',
  detectionTitle: 'Printer detection', autoDetect: 'Probing the serial ports', toggle: 'Switch',
  on: 'on', off: 'off', excludePorts: 'Ports left alone', detectTimeout: 'Detection time (seconds)',
  save: 'Save', webTitle: 'Web pages (CORS)', webOrigins: 'Allowed origins, one per line (* for any)',
  webPrivate: 'Answer private-network preflights', accessTitle: 'Who may call the service',
  allowedClients: 'Allowed addresses and networks (e.g. 192.168.1.20, 192.168.1.0/28)',
  apiKey: 'Key (ServeApiKey) — empty: unchanged', apiKeyRemove: 'Remove the key',
  accessLocalOnly: 'Changed only on this computer (127.0.0.1 or ::1).',
  accessOpen: 'Whoever reaches the service may call it (no address list, no key).',
  accessRestricted: 'Allowed: 127.0.0.1, ::1{0}{1}.', accessKey: ' and anyone with the key',
  saved: 'Saved.', savedNext: 'Saved; applies from the next detection ("Detect printers again").',
  badTimeout: 'Not saved: the time is whole seconds from 1 to 86400.', needId: 'Enter the printer\'s name (id).', needAddress: 'Enter the address and the port.',
  needCom: 'Enter the serial port.', tryOk: 'The printer answers', tryFailed: 'The printer does not answer as it should',
  addedServed: 'Printer "{0}" is added and served.', addedNotServed: 'Printer "{0}" is saved but not served yet: {1}',
  removed: 'Printer "{0}" is removed.', confirmRemove: 'Remove printer "{0}" from the settings?',
});

// The TCP port a family usually listens on; the field stays as typed once someone typed in it.
const USUAL_PORTS = { tremol: 8000, 'datecs-c': 4999, 'datecs-a': 9100, 'datecs-b': 9100, daisy: 9100, eltrade: 9100 };

const setup = { vars: null, configured: null, access: null, portTyped: false, shown: {} };

// A box's line: text, and whether it failed; kept so that a language switch can redraw it.
function setupShow(box, parts) {
  setup.shown[box] = parts;
  setupDraw(box);
}

function setupDraw(box) {
  const target = $(box);
  const parts = setup.shown[box];
  target.replaceChildren();
  if (!parts) return;
  for (const part of parts()) target.append(part);
}

function setupLine(ok, text) {
  return () => {
    const head = el('div', 'result-head');
    head.append(el('span', ok ? 'badge badge-ok' : 'badge badge-fail', t(ok ? 'ok' : 'failed')));
    return [head, el('div', 'facts-line', text())];
  };
}

function setupReplyLine(reply, okText) {
  return reply.status === 200 ? setupLine(true, okText) : setupLine(false, () => problemText(reply));
}

// ---- adding a printer ----

function newLink() { return $('new-link-com').checked ? 'com' : 'tcp'; }

function syncNewPrinter() {
  const family = $('new-family').value;
  $('new-tcp').hidden = newLink() !== 'tcp';
  $('new-com-fields').hidden = newLink() !== 'com';
  $('new-lanpass-row').hidden = family !== 'tremol';
  if (!setup.portTyped) $('new-port').value = String(USUAL_PORTS[family] || '');
}

// The request's body, or the reason it cannot be made.
function newPrinterBody() {
  const family = $('new-family').value;
  const body = { id: $('new-id').value.trim() };
  if (newLink() === 'tcp') {
    const host = $('new-host').value.trim(), port = $('new-port').value.trim();
    if (!host || !port) return { missing: 'needAddress' };
    body.uri = `ruvex.${family}.tcp://${host}:${port}`;
    if (family === 'tremol' && $('new-lanpass').value) body.lanPassword = $('new-lanpass').value;
  } else {
    const port = $('new-com').value.trim();
    if (!port) return { missing: 'needCom' };
    body.uri = `ruvex.${family}.com://${port}`;
    body.baudRate = $('new-baud').value;
  }
  return body;
}

async function tryPrinter() {
  const body = newPrinterBody();
  if (body.missing) return setupShow('new-result', setupLine(false, () => t(body.missing)));
  delete body.id;
  const button = $('new-try');
  button.disabled = true;
  const reply = await call('POST', '/service/printers/try', JSON.stringify(body));
  button.disabled = false;
  const json = reply.json;
  if (reply.status !== 200 || !json) return setupShow('new-result', setupLine(false, () => problemText(reply)));
  setupShow('new-result', () => {
    const head = el('div', 'result-head');
    head.append(el('strong', '', t(json.ok ? 'tryOk' : 'tryFailed')),
                el('span', json.ok ? 'badge badge-ok' : 'badge badge-fail', t(json.ok ? 'ok' : 'failed')));
    const facts = [];
    if (json.serialNumber) facts.push(`${t('serial')}: ${json.serialNumber}`);
    if (json.fiscalMemorySerialNumber) facts.push(`${t('fiscalMemory')}: ${json.fiscalMemorySerialNumber}`);
    const clock = json.deviceDateTime;
    if (clock && !clock.startsWith('0001-')) facts.push(`${t('deviceTime')}: ${clock.replace('T', ' ')}`);
    return [head, el('div', 'facts-line', facts.join(' · ')), messageList(json.messages)];
  });
}

async function savePrinter() {
  const body = newPrinterBody();
  if (!body.id) return setupShow('new-result', setupLine(false, () => t('needId')));
  if (body.missing) return setupShow('new-result', setupLine(false, () => t(body.missing)));
  const button = $('new-save');
  button.disabled = true;
  const reply = await call('POST', '/service/printers/configure', JSON.stringify(body));
  button.disabled = false;
  if (reply.status !== 200) return setupShow('new-result', setupLine(false, () => problemText(reply)));
  const served = !reply.json || reply.json.served !== false;
  setupShow('new-result', setupLine(served, () => (served ? t('addedServed', body.id)
                                                 : t('addedNotServed', body.id, reply.json.reason || ''))));
  afterPrinterChange();
}

function afterPrinterChange() {
  loadConfigured();
  loadPrinters();
  loadTasks();
}

// ---- the printers of the settings ----

async function loadConfigured() {
  const reply = await call('GET', '/service/printers');
  if (reply.status !== 200 || !reply.json) return;
  setup.configured = reply.json;
  renderConfigured();
}

function renderConfigured() {
  const rows = $('configured').tBodies[0];
  rows.replaceChildren();
  const ids = Object.keys(setup.configured || {});
  for (const id of ids) {
    const row = el('tr');
    row.dataset.configured = id;
    const remove = el('button', 'danger', t('remove'));
    remove.type = 'button';
    remove.dataset.remove = id;
    remove.addEventListener('click', () => removePrinter(id));
    const action = el('td');
    action.append(remove);
    row.append(el('td', 'mono', id), el('td', 'mono', setup.configured[id].uri || ''), action);
    rows.append(row);
  }
  $('no-configured').hidden = ids.length > 0 || !setup.configured;
}

async function removePrinter(id) {
  if (!window.confirm(t('confirmRemove', id))) return;
  const reply = await call('POST', '/service/printers/delete', JSON.stringify({ id }));
  setupShow('configured-result', setupReplyLine(reply, () => t('removed', id)));
  afterPrinterChange();
}

// ---- detection and web access ----

async function loadVars() {
  const reply = await call('GET', '/service/vars');
  if (reply.status === 200 && reply.json) applyVars(reply.json);
}

function applyVars(vars) {
  setup.vars = vars;
  renderVars();
  $('exclude-ports').value = vars.excludePortList || '';
  $('detect-timeout').value = String(vars.detectionTimeout || '');
  const web = vars.webAccess || {};
  $('web-origins').value = (web.allowedOrigins || []).join('\n');
  $('web-private').checked = Boolean(web.enablePrivateNetwork);
}

function renderVars() {
  if (setup.vars) $('autodetect-state').textContent = t(setup.vars.autoDetect ? 'on' : 'off');
}

// One /service call that answers with the variables: the fields show what was stored.
async function changeVars(box, method, path, body, savedText = 'saved') {
  const reply = await call(method, path, body === undefined ? undefined : JSON.stringify(body));
  if (reply.status === 200 && reply.json) applyVars(reply.json);
  // The service keeps the old timeout for a value it does not take, and answers 200 all the same.
  if (path === '/service/detectiontimeout' && reply.status === 200 && reply.json &&
      String(reply.json.detectionTimeout) !== String(body.DetectionTimeout).trim())
    return setupShow(box, setupLine(false, () => t('badTimeout')));
  setupShow(box, setupReplyLine(reply, () => t(savedText)));
  if (path === '/service/webaccess') loadTasks();  // the settings list shows the web access too
}

// ---- who may call the service ----

async function loadAccess() {
  const reply = await call('GET', '/service/clientaccess');
  if (reply.status === 200 && reply.json) applyAccess(reply.json);
}

function applyAccess(access) {
  setup.access = access;
  $('allowed-clients').value = (access.allowedClients || []).join(', ');
  $('api-key').value = '';
  $('api-key-remove').checked = false;
  for (const id of ['allowed-clients', 'api-key', 'api-key-remove', 'access-save']) $(id).disabled = !access.changeable;
  $('access-local-only').hidden = access.changeable;
  renderAccess();
  renderSettings();
}

// Whether only listed addresses, or clients with the key, are served (admin.js asks, for its warning).
function clientsLimited() {
  const access = setup.access;
  return Boolean(access && ((access.allowedClients || []).length || access.apiKeySet));
}

function renderAccess() {
  const access = setup.access;
  if (!access) return;
  const clients = access.allowedClients || [];
  const open = !clients.length && !access.apiKeySet;
  $('access-state').textContent = open ? t('accessOpen')
    : t('accessRestricted', clients.length ? ', ' + clients.join(', ') : '', access.apiKeySet ? t('accessKey') : '');
}

async function saveAccess() {
  const body = { allowedClients: $('allowed-clients').value };
  if ($('api-key-remove').checked) body.apiKey = '';
  else if ($('api-key').value) body.apiKey = $('api-key').value;
  const reply = await call('POST', '/service/clientaccess', JSON.stringify(body));
  if (reply.status === 200 && reply.json) applyAccess(reply.json);
  setupShow('access-result', setupReplyLine(reply, () => t('saved')));
}

// ---- language ----

function redrawSetup() {
  renderConfigured();
  renderVars();
  renderAccess();
  for (const box of Object.keys(setup.shown)) setupDraw(box);
}

document.addEventListener('DOMContentLoaded', () => {
  $('new-family').addEventListener('change', syncNewPrinter);
  $('new-link-tcp').addEventListener('change', syncNewPrinter);
  $('new-link-com').addEventListener('change', syncNewPrinter);
  $('new-port').addEventListener('input', () => { setup.portTyped = $('new-port').value !== ''; });
  $('add-printer').addEventListener('submit', (event) => event.preventDefault());
  $('new-try').addEventListener('click', tryPrinter);
  $('new-save').addEventListener('click', savePrinter);
  $('autodetect-toggle').addEventListener('click', () => changeVars('detection-result', 'GET', '/service/toggleautodetect', undefined, 'savedNext'));
  $('exclude-save').addEventListener('click', () =>
    changeVars('detection-result', 'POST', '/service/excludeports', { ExcludePortList: $('exclude-ports').value }));
  $('timeout-save').addEventListener('click', () =>
    changeVars('detection-result', 'POST', '/service/detectiontimeout', { DetectionTimeout: $('detect-timeout').value }, 'savedNext'));
  $('web-save').addEventListener('click', () => changeVars('web-result', 'POST', '/service/webaccess', {
    allowedOrigins: $('web-origins').value.split(/[\n,]/).map((o) => o.trim()).filter(Boolean),
    enablePrivateNetwork: $('web-private').checked,
  }));
  $('access-save').addEventListener('click', saveAccess);
  // After admin.js's own handlers, which translate the page first.
  $('lang-bg').addEventListener('click', redrawSetup);
  $('lang-en').addEventListener('click', redrawSetup);
  syncNewPrinter();
  loadConfigured();
  loadVars();
  loadAccess();
});
