function test_interrupt()
% Ctrl-C during a long call (SIGINT sent to this Octave by a shell started
% in the background) stops the call soon after the signal with
% Tavrin1:interrupted, and the next call gives what it gives undisturbed.
% The arguments are made before the signal is sent: an interrupt of the
% interpreted code would end the whole run.
rand('seed', 5);
numImage = 40;
numOrient = 8;
side = 160;
h = 4;
maps = cell(numImage, numOrient);
for k = 1:numel(maps)
  maps{k} = rand(side, side);
end
factor = ones(4 * h + 1);
factor(h + 1:3 * h + 1, h + 1:3 * h + 1) = 0;
factors = repmat({factor}, numOrient, numOrient);
symbols = cell(1, numOrient);
for o = 1:numOrient
  symbols{o} = rand(2 * h + 1);
end
warning('off', 'Tavrin1:candidatesExhausted');
before = callArgs(maps, factors, symbols, 20);
evalc('Tavrin1(before{:})');
long = callArgs(maps, factors, symbols, 3000);
delay = 0.3;
system(sprintf('(sleep %g; kill -INT %d) &', delay, getpid()));
started = tic;
try
  evalc('Tavrin1(long{:})');
  error('test_interrupt:notInterrupted', 'the call ended before the interrupt');
catch err
  elapsed = toc(started);
end
assert(strcmp(err.identifier, 'Tavrin1:interrupted'), 'got %s: %s', err.identifier, err.message);
assert(elapsed < delay + 0.3, 'the call stopped %.3f s after the signal', elapsed - delay);
after = callArgs(maps, factors, symbols, 20);
evalc('Tavrin1(after{:})');
assert(isequal(after, before), 'the call after the interrupt differs');
end

function args = callArgs(maps, factors, symbols, numElement)
% The 26 arguments of a call, on fresh copies of the maps (the command
% suppresses them in place) and fresh output arrays.
[numImage, numOrient] = size(maps);
side = size(maps{1}, 1);
h = (size(symbols{1}, 1) - 1) / 2;
fresh = cell(size(maps));
for k = 1:numel(maps)
  fresh{k} = maps{k} + 0;
end
imageSketches = cell(1, numImage);
for i = 1:numImage
  imageSketches{i} = zeros(side);
end
stepSketches = cell(1, numElement);
for k = 1:numElement
  stepSketches{k} = zeros(side);
end
args = {numImage, numOrient, fresh, factors, h, side, side, zeros(numElement, 1), zeros(numElement, 1), ...
        zeros(numElement, 1), zeros(numElement, 1), symbols, zeros(side), imageSketches, 3, 1, 1, numElement, ...
        stepSketches, 6, zeros(numImage, 1), zeros(numElement, 1), 1, 0.01, 100, 0};
end
