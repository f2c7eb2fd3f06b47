function test_score_replay
% replayElements, the core of scoreImages, gives each image the score that
% Tavrin1 adds to imageScore, bit for bit, and the places where the image
% found each element, on random maps built to reach every rule of the
% command: values on a coarse grid (ties), above saturation (the cap),
% factor maps of 0, 0.5 and 1 (stored maxima that are searched again only
% where a factor of exactly 0 hit them), 6 orientations with one step (the
% angle constant), grid steps of 1 and 2, both score modes, and an image
% that is blank on one side, where maxima of 0 suppress nothing.
% numOrient halfSize L subsampleStep orientShiftLimit likelihoodMode threshold
cases = [6 1 1 1 1 1 0.1
         6 1 1 1 1 0 0.3
         4 2 2 2 1 1 0.1
         5 1 3 1 0 0 0.3
         8 2 1 2 2 1 0.5];
numImage = 3;
sizeX = 22;
sizeY = 19;
saturation = 3;
state = rand('state');
restore = onCleanup(@() rand('state', state));
for c = 1:size(cases, 1)
  rand('state', c);
  numOrient = cases(c, 1);
  opts = struct('numOrient', numOrient, 'halfSize', cases(c, 2), 'locationShiftLimit', cases(c, 3), ...
                'subsampleStep', cases(c, 4), 'orientShiftLimit', cases(c, 5), ...
                'likelihoodMode', cases(c, 6), 'saturation', saturation, 'imageSize', [sizeX sizeY], ...
                'numElement', 12, 'numBucket', 50, 'deformedDrawCount', 12, 'verbose', false);
  side = 4 * opts.halfSize + 1;
  maps = cell(numImage, numOrient);
  for j = 1:numel(maps)
    maps{j} = round(8 * rand(sizeX, sizeY) .^ 2) / 2;   % 0, 0.5, ... 4: ties and values above 3
  end
  for o = 1:numOrient
    maps{numImage, o}(:, 1:floor(sizeY / 2)) = 0;   % maxima of 0: no suppression there
  end
  factors = cell(numOrient, numOrient);
  for j = 1:numel(factors)
    factors{j} = round(2 * rand(side)) / 2;
  end
  for a = 1:numOrient
    factors{a, a}(2 * opts.halfSize + 1, 2 * opts.halfSize + 1) = 0;
  end
  symbols = tavrinCore('elementSymbols', opts);
  original = cellfun(@(m) m + 0, maps, 'UniformOutput', false);
  opts.threshold = cases(c, 7);
  learned = selectOnMaps(maps, factors, symbols, opts);
  for i = 1:numImage
    [score, found] = replayElements(original(i, :), factors, learned.elements, opts);
    assert(isequal(score, learned.imageScore(i)), 'case %d, image %d: score %.17g, the command %.17g', ...
           c, i, score, learned.imageScore(i));
    drawn = found(:, 4) > 0;
    sketch = drawElements([sizeX sizeY], found(drawn, 1), found(drawn, 2), found(drawn, 3), symbols);
    assert(isequal(sketch, learned.imageSketches{i}), 'case %d, image %d: the elements are found elsewhere', c, i);
  end
end
end
